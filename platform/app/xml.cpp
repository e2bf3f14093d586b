/*
 * Turns a block of XML bytes into a run of tokens on top of QXmlStreamReader. Next moves on to the
 * following start tag, end tag, end of document or error and copies what it finds into Impl, and
 * the accessors hand out references to that state, so a later Next changes what they show. Entity
 * declarations, unresolved references and malformed input end the run with Error, explained by
 * Problem and Line.
 */
#include "vcl_xml.h"

#include <QByteArray>
#include <QXmlStreamReader>

struct TXmlReader::Impl {
    QByteArray Bytes;
    QXmlStreamReader Reader;
    TToken Last = StartElement;
    std::string Name, Namespace, Problem, Text;
    std::vector<TXmlAttribute> Attributes;
    long long Line = 1;

    TToken Fail(std::string problem)
    {
        Problem = std::move(problem);
        Line = Reader.lineNumber();
        return Last = Error;
    }
};

TXmlReader::TXmlReader(std::string_view bytes)
    : FImpl(std::make_unique<Impl>())
{
    // This copies the bytes, so the caller's buffer need not outlive the constructor.
    FImpl->Bytes = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    FImpl->Reader.addData(FImpl->Bytes);
    FImpl->Reader.setNamespaceProcessing(true);
    // Entities are refused where they are declared, below; this keeps even
    // a declaration that slipped through from growing the text.
    FImpl->Reader.setEntityExpansionLimit(0);
}

TXmlReader::~TXmlReader() = default;

TXmlReader::TToken TXmlReader::Next()
{
    Impl& d = *FImpl;
    // End and error are final: further calls repeat the token and leave text, line and problem as
    // they were.
    if (d.Last == EndDocument || d.Last == Error)
        return d.Last;
    // Cleared once per call, not per Characters token, so that split text is joined: ab, a
    // comment, cd and an end tag give EndElement with the text abcd.
    d.Text.clear();
    for (;;) {
        const QXmlStreamReader::TokenType token = d.Reader.readNext();
        d.Line = d.Reader.lineNumber();
        switch (token) {
        case QXmlStreamReader::StartElement:
            d.Name = d.Reader.name().toString().toStdString();
            d.Namespace = d.Reader.namespaceUri().toString().toStdString();
            d.Attributes.clear();
            for (const QXmlStreamAttribute& a : d.Reader.attributes())
                d.Attributes.push_back(
                    { a.name().toString().toStdString(), a.namespaceUri().toString().toStdString(), a.value().toString().toStdString() });
            return d.Last = StartElement;
        case QXmlStreamReader::EndElement:
            d.Name = d.Reader.name().toString().toStdString();
            d.Namespace = d.Reader.namespaceUri().toString().toStdString();
            d.Attributes.clear();
            return d.Last = EndElement;
        case QXmlStreamReader::DTD:
            if (!d.Reader.entityDeclarations().isEmpty())
                return d.Fail("the file declares entities, which are not read");
            break;
        case QXmlStreamReader::EntityReference:
            return d.Fail("the file refers to the entity \"" + d.Reader.name().toString().toStdString() + "\", which is not read");
        case QXmlStreamReader::Characters:
            d.Text += d.Reader.text().toString().toStdString();
            break;
        case QXmlStreamReader::EndDocument:
            return d.Last = EndDocument;
        case QXmlStreamReader::Invalid:
            return d.Fail("the file is not well-formed XML: " + d.Reader.errorString().toStdString());
        default:
            break;
        }
    }
}

const std::string& TXmlReader::Name() const { return FImpl->Name; }
const std::string& TXmlReader::Namespace() const { return FImpl->Namespace; }
const std::vector<TXmlAttribute>& TXmlReader::Attributes() const { return FImpl->Attributes; }

const std::string* TXmlReader::Attribute(std::string_view name) const
{
    // An attribute without a prefix has no namespace, so a prefixed one with the same local name
    // is passed over. The pointer aims into Attributes, which Next clears at the following tag;
    // null means absent, not empty.
    for (const TXmlAttribute& a : FImpl->Attributes)
        if (a.Namespace.empty() && a.Name == name)
            return &a.Value;
    return nullptr;
}

const std::string& TXmlReader::Text() const { return FImpl->Text; }

long long TXmlReader::Line() const { return FImpl->Line; }
const std::string& TXmlReader::Problem() const { return FImpl->Problem; }
