object Form1: TForm1
  Left = 214
  Top = 131
  Width = 845
  Height = 522
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnDestroy = FormDestroy
  PixelsPerInch = 96
  TextHeight = 13
  object Panel1: TPanel
    Left = 137
    Top = 0
    Width = 700
    Height = 488
    Align = alClient
    Color = clMedGray
    TabOrder = 0
  end
  object Panel3: TPanel
    Left = 0
    Top = 0
    Width = 137
    Height = 488
    Align = alLeft
    Color = clMedGray
    TabOrder = 1
    object Panel2: TPanel
      Left = 1
      Top = 1
      Width = 135
      Height = 33
      Align = alTop
      BevelInner = bvSpace
      BevelOuter = bvLowered
      Color = clMedGray
      TabOrder = 0
      object Shape1: TShape
        Left = 1
        Top = 1
        Width = 25
        Height = 25
        Pen.Mode = pmMergePenNot
        Pen.Style = psDashDotDot
        Shape = stCircle
      end
      object StaticText1: TStaticText
        Left = 31
        Top = 8
        Width = 58
        Height = 17
        Caption = 'StaticText1'
        TabOrder = 0
      end
    end
    object Button1: TButton
      Tag = 1
      Left = 5
      Top = 35
      Width = 30
      Height = 25
      Caption = 'Arc'
      TabOrder = 1
      OnClick = Button1Click
    end
    object Button2: TButton
      Tag = 2
      Left = 38
      Top = 35
      Width = 30
      Height = 25
      Caption = 'Bz1'
      TabOrder = 2
      OnClick = Button1Click
    end
    object Button3: TButton
      Tag = 3
      Left = 71
      Top = 35
      Width = 30
      Height = 25
      Caption = 'Bz2'
      TabOrder = 3
      OnClick = Button1Click
    end
    object Button5: TButton
      Tag = 4
      Left = 104
      Top = 35
      Width = 30
      Height = 25
      Caption = 'Bz3'
      TabOrder = 5
      OnClick = Button1Click
    end
    object Button4: TButton
      Left = 5
      Top = 64
      Width = 128
      Height = 25
      Caption = 'Delete'
      TabOrder = 4
      OnClick = Button4Click
    end
  end
end
