#pragma once

// A pull reader of XML documents for the domain, which may not see Qt: it
// steps from element to element and hands out names and attributes as plain
// strings. Document type declarations that declare entities are refused, so
// a file can never make the reader expand text without end.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TXmlAttribute {
    std::string Name; // the local name, without its prefix
    std::string Namespace; // the namespace URI, empty for none
    std::string Value;
};

class TXmlReader {
public:
    enum TToken { StartElement, EndElement, EndDocument, Error };

    // The bytes are copied; they may go once the reader exists.
    explicit TXmlReader(std::string_view bytes);
    ~TXmlReader();
    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    // The next start or end of an element; text, comments and processing
    // instructions are stepped over. After EndDocument or Error every call
    // returns the same again.
    TToken Next();

    // The element just started or ended.
    const std::string& Name() const;
    const std::string& Namespace() const;
    // The attributes of the element just started.
    const std::vector<TXmlAttribute>& Attributes() const;
    // The value of the attribute with this local name and no namespace, or
    // null when it has none.
    const std::string* Attribute(std::string_view name) const;
    // The text and CDATA read since the element before, as an EndElement
    // gives it: an element without children hands out all its text.
    const std::string& Text() const;

    // The line the reader is on, counted from 1.
    long long Line() const;
    // What is wrong, once Next has returned Error.
    const std::string& Problem() const;

    struct Impl;

private:
    std::unique_ptr<Impl> FImpl;
};
