// The class library's small pieces: string lists, conversions, method
// pointers, fonts and colours.

#include "platform/vcl.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(StringList, KeepsOrderAndDuplicatesUnlessSorted)
{
    TStringList list;
    TObject a, b;
    list.Add("01060");
    list.AddObject("01010", &a);
    list.Add("01060");
    list.InsertObject(1, "00995", &b);
    // The order is now 01060, 00995, 01010, 01060: the insertion pushed 01010 and its object from
    // index 1 to 2, and a search for the duplicated text gives the first of the two.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Strings[1], "00995");
    EXPECT_EQ(list.Objects[1], &b);
    EXPECT_EQ(list.IndexOf("01060"), 0);
    EXPECT_EQ(list.IndexOf("nothing"), -1);
    EXPECT_EQ(list.IndexOfObject(&a), 2);
    list.Sort();
    EXPECT_EQ(list.Strings[0], "00995");
    EXPECT_EQ(list.Strings[1], "01010");
    EXPECT_EQ(list.Objects[1], &a) << "objects travel with their strings";
    EXPECT_EQ(list.Strings[3], "01060");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, RefusesIndicesOutsideTheList)
{
    TStringList list;
    list.Add("x");
    EXPECT_THROW(list.Strings[1], EStringListError);
    EXPECT_THROW(list.Objects[-1], EStringListError);
    EXPECT_THROW(list.Delete(5), EStringListError);
    // With one entry, 0 and 1 are the places where an insertion is allowed; 3 would leave a gap.
    EXPECT_THROW(list.InsertObject(3, "y", nullptr), EStringListError);
    EXPECT_NO_THROW(list.InsertObject(1, "y", nullptr)) << "inserting at the end is appending";
}

TEST(StringList, DefaultSortComparesTextIgnoringCase)
{
    TStringList list;
    for (const char* s : { "b", "A", "-0001", "100000", "99999", "a" })
        list.Add(s);
    list.Sort();
    std::vector<std::string> got;
    for (int i = 0; i < list.Count; ++i)
        got.push_back(list.Strings[i]);
    // Numbers are ordered as text: '-' comes before the digits, and 100000 before 99999 because
    // '1' is less than '9'. A and a compare equal, so they stay in the order they were added.
    EXPECT_EQ(got, (std::vector<std::string> { "-0001", "100000", "99999", "A", "a", "b" }));
}

TEST(StringList, CustomSortUsesTheGivenComparison)
{
    TStringList list;
    for (const char* s : { "100000", "-0001", "99999" })
        list.Add(s);
    // The callback gets indices, not strings, and reads the entries through the list. Compared as
    // numbers, 99999 now comes before 100000.
    list.CustomSort([](TStringList* l, int a, int b) { return StrToInt(l->Strings[a]) - StrToInt(l->Strings[b]); });
    EXPECT_EQ(list.Strings[0], "-0001");
    EXPECT_EQ(list.Strings[2], "100000");
}

TEST(Conversions, IntegersToTextAndBack)
{
    EXPECT_EQ(IntToStr(-3), "-3");
    EXPECT_EQ(IntToStr(0), "0");
    // Leading zeros do not make the number octal.
    EXPECT_EQ(StrToInt("01010"), 1010);
    EXPECT_EQ(StrToInt("-0001"), -1);
    EXPECT_EQ(StrToInt(" 42"), 42);
    // These fail for different reasons: no text, trailing letters, no digits at all, a value
    // beyond the range of int, and a sign alone.
    for (const char* bad : { "", "12a", "abc", "99999999999", "-" })
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
}

// Two members of the same signature let the test change the member while the object stays the
// same.
struct Target : TObject {
    int Calls = 0;
    void One(TObject*) { ++Calls; }
    void Other(TObject*) { }
};

TEST(Methods, EmptyUntilSetAndEqualOnlyForTheSameObjectAndMember)
{
    Target t, u;
    TNotifyEvent none;
    EXPECT_FALSE(none);
    TNotifyEvent one(&t, &Target::One);
    ASSERT_TRUE(one);
    one(nullptr);
    EXPECT_EQ(t.Calls, 1);
    // Equality needs both halves: another object with the same member differs, and so does the
    // same object with another member.
    EXPECT_TRUE(one == TNotifyEvent(&t, &Target::One));
    EXPECT_FALSE(one == TNotifyEvent(&u, &Target::One));
    EXPECT_FALSE(one == TNotifyEvent(&t, &Target::Other));
    one = nullptr;
    EXPECT_FALSE(one);
}

TEST(Fonts, PointSizesAreAt96PixelsPerInch)
{
    TFont f;
    struct Case {
        // Height is points * 96 / 72, rounded and negative: 8 points give 10.67, so -11, and 14
        // give 18.67, so -19. Backwards, 11 pixels are 8.25 points, which must round to 8 again.
        int points, height;
    } cases[] = { { 8, -11 }, { 14, -19 }, { 24, -32 } };
    for (const Case& c : cases) {
        f.Size = c.points;
        EXPECT_EQ(f.Height(), c.height) << c.points;
        f.Height = c.height;
        EXPECT_EQ(f.Size(), c.points) << c.height;
    }
    TFont g;
    g.Name = "Tahoma";
    g.Style = fsBold;
    f.Assign(&g);
    EXPECT_EQ(f.Name(), "Tahoma");
    EXPECT_EQ(f.Style(), fsBold);
}

TEST(Colours, ValuesAreBlueGreenRed)
{
    // 10789024 is 0xA4A0A0: blue 164 in the high byte, then green 160, and red 160 in the low
    // byte.
    EXPECT_EQ(clMedGray, 10789024);
    EXPECT_EQ(GetRValue(clMedGray), 160);
    EXPECT_EQ(GetBValue(clMedGray), 164);
    EXPECT_EQ(clLime, RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clBtnFace) & 0xFF000000, 0) << "system colours resolve to plain ones";
}

TEST(Errors, EveryErrorTheLayerReportsHasAText)
{
    for (DWORD code : { ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER,
             ERROR_CAN_NOT_COMPLETE, ERROR_INVALID_WINDOW_HANDLE, ERROR_DC_NOT_FOUND })
        EXPECT_FALSE(SysErrorMessage(code).empty()) << code;
    // An unknown code gives an empty text, not an error.
    EXPECT_EQ(SysErrorMessage(424242), "");
}

TEST(Rects, InflateAndOffset)
{
    TRect r(10, 20, 30, 40);
    InflateRect(&r, 15, 15);
    // Each side moves outwards by 15: left 10 - 15 = -5, right 30 + 15 = 45.
    EXPECT_EQ(r, TRect(-5, 5, 45, 55));
    OffsetRect(&r, 5, -5);
    EXPECT_EQ(r, TRect(0, 0, 50, 50));
    EXPECT_FALSE(InflateRect(nullptr, 1, 1));
    // A box a margin beyond the coordinate range stays exact; only the ends
    // of a LONG stop a sum.
    const LONG Max = std::numeric_limits<LONG>::max(), Min = std::numeric_limits<LONG>::min();
    TRect edge(-CoordinateLimit, -CoordinateLimit, CoordinateLimit, CoordinateLimit);
    InflateRect(&edge, 15, 15);
    EXPECT_EQ(edge, TRect(-CoordinateLimit - 15, -CoordinateLimit - 15, CoordinateLimit + 15, CoordinateLimit + 15));
    TRect ends(Min + 5, Min, Max - 5, Max);
    InflateRect(&ends, 15, -15);
    // Left would be Min - 10 and Right Max + 10, so both stop at the ends of the range. The
    // negative height moves Top and Bottom inwards, to Min + 15 and Max - 15.
    EXPECT_EQ(ends, TRect(Min, Min + 15, Max, Max - 15));
    OffsetRect(&ends, Max, Min);
    // Each side is limited by itself: Min + Max is exactly -1 and Max - 15 + Min is -16, while Top
    // and Right run past the ends and stop there. The rectangle's size is therefore not kept.
    EXPECT_EQ(ends, TRect(-1, Min, Max, -16));
}

} // namespace
