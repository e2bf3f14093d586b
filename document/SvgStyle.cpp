// The cascade for the properties that decide what is drawn: presentation
// attributes, <style> sheets (type, class, id, universal, descendant and
// child selectors) and the style attribute, with !important. Rules the
// reader cannot match (attributes, pseudo-classes, siblings) match nothing,
// and at-rules are stepped over with their blocks.

#include "document/SvgReaderDetail.h"

#include <algorithm>
#include <tuple>

namespace SvgFile::detail {

namespace {

    const char* const PropertyNames[PropertyCount] = { "display", "visibility", "stroke", "stroke-width", "fill" };

    std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && TScanner::IsSpace(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && TScanner::IsSpace(s.back()))
            s.remove_suffix(1);
        return s;
    }

    std::string Lower(std::string_view s)
    {
        std::string out(s);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    // The text without its comments.
    std::string WithoutComments(std::string_view css)
    {
        std::string out;
        for (std::size_t i = 0; i < css.size();) {
            if (css.compare(i, 2, "/*") == 0) {
                const std::size_t end = css.find("*/", i + 2);
                if (end == std::string_view::npos)
                    break;
                out += ' ';
                i = end + 2;
            } else
                out += css[i++];
        }
        return out;
    }

    bool NameChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    }

} // namespace

std::vector<TDeclaration> ParseDeclarations(std::string_view text)
{
    std::vector<TDeclaration> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view item = text.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = Lower(Trim(item.substr(0, colon)));
        std::string_view value = Trim(item.substr(colon + 1));
        bool important = false;
        if (const std::size_t bang = value.rfind('!');
            bang != std::string_view::npos && Lower(Trim(value.substr(bang + 1))) == "important") {
            important = true;
            value = Trim(value.substr(0, bang));
        }
        for (int p = 0; p < PropertyCount; ++p)
            if (name == PropertyNames[p] && !value.empty())
                out.push_back({ static_cast<TProperty>(p), std::string(value), important });
    }
    return out;
}

void TStyleSheet::Add(std::string_view text)
{
    const std::string css = WithoutComments(text);
    std::size_t i = 0;
    while (i < css.size()) {
        const std::size_t open = css.find_first_of("{;", i);
        if (open == std::string::npos)
            break;
        std::string_view prelude = Trim(std::string_view(css).substr(i, open - i));
        if (css[open] == ';') {
            // An at-rule without a block, such as @import or @charset.
            i = open + 1;
            continue;
        }
        // The block, with the blocks nested in it (an @media rule's).
        std::size_t close = open + 1;
        int depth = 1;
        for (; close < css.size() && depth > 0; ++close)
            depth += css[close] == '{' ? 1 : css[close] == '}' ? -1 : 0;
        const std::string_view block = std::string_view(css).substr(open + 1, close - open - 2 + (depth > 0));
        i = close;
        if (prelude.starts_with("@"))
            continue;
        const std::vector<TDeclaration> declarations = ParseDeclarations(block);
        if (declarations.empty())
            continue;
        // Each selector of a comma-separated list is a rule of its own.
        std::size_t from = 0;
        while (from <= prelude.size()) {
            std::size_t comma = prelude.find(',', from);
            if (comma == std::string_view::npos)
                comma = prelude.size();
            const std::string_view text = Trim(prelude.substr(from, comma - from));
            from = comma + 1;
            std::vector<TCompound> selector;
            bool ok = !text.empty();
            bool child = false;
            int ids = 0, classes = 0, types = 0;
            for (std::size_t k = 0; ok && k < text.size();) {
                if (TScanner::IsSpace(text[k])) {
                    ++k;
                    continue;
                }
                if (text[k] == '>') {
                    ok = !selector.empty() && !child;
                    child = true;
                    ++k;
                    continue;
                }
                TCompound c;
                c.Child = child;
                child = false;
                if (text[k] == '*')
                    ++k;
                else if (NameChar(text[k])) {
                    const std::size_t s = k;
                    while (k < text.size() && NameChar(text[k]))
                        ++k;
                    c.Type = std::string(text.substr(s, k - s));
                    ++types;
                }
                while (ok && k < text.size() && (text[k] == '.' || text[k] == '#')) {
                    const char mark = text[k++];
                    const std::size_t s = k;
                    while (k < text.size() && NameChar(text[k]))
                        ++k;
                    ok = k > s;
                    if (mark == '.')
                        c.Classes.emplace_back(text.substr(s, k - s)), ++classes;
                    else
                        c.Id = std::string(text.substr(s, k - s)), ++ids;
                }
                // Attribute selectors, pseudo-classes and sibling combinators
                // are not read: the rule matches nothing.
                ok = ok && (k == text.size() || TScanner::IsSpace(text[k]) || text[k] == '>');
                selector.push_back(std::move(c));
            }
            // Matching walks a selector's compounds recursively; real sheets
            // use a handful, and a selector of thousands would only be there
            // to exhaust the stack.
            if (!ok || selector.empty() || child || selector.size() > MaxCompounds)
                continue;
            for (const TDeclaration& d : declarations)
                Rules.push_back(
                    { selector, ids * 10000 + classes * 100 + types, static_cast<int>(Rules.size()), d.Property, d.Value, d.Important });
        }
    }
}

bool TStyleSheet::MatchesOne(const TCompound& c, const TElement* e)
{
    if (!c.Type.empty() && c.Type != e->Name)
        return false;
    if (!c.Id.empty()) {
        const std::string* id = e->Attribute("id");
        if (!id || *id != c.Id)
            return false;
    }
    if (c.Classes.empty())
        return true;
    const std::string* list = e->Attribute("class");
    if (!list)
        return false;
    // Each class is looked for in the whole list, so a long list costs
    // steps of the budget by its length.
    Steps += static_cast<long long>(list->size() / 64 * c.Classes.size());
    for (const std::string& k : c.Classes) {
        bool found = false;
        for (std::size_t at = list->find(k); !found && at != std::string::npos; at = list->find(k, at + 1))
            found = (at == 0 || TScanner::IsSpace((*list)[at - 1]))
                && (at + k.size() == list->size() || TScanner::IsSpace((*list)[at + k.size()]));
        if (!found)
            return false;
    }
    return true;
}

// Whether the selector up to compound i matches element e, trying each
// ancestor for a descendant combinator.
bool TStyleSheet::Matches(const std::vector<TCompound>& selector, std::size_t i, const TElement* e)
{
    ++Steps;
    if (!MatchesOne(selector[i], e))
        return false;
    if (i == 0)
        return true;
    if (selector[i].Child)
        return e->Parent && Matches(selector, i - 1, e->Parent);
    for (const TElement* a = e->Parent; a; a = a->Parent)
        if (Matches(selector, i - 1, a))
            return true;
    return false;
}

bool TStyleSheet::Cascade(const std::vector<TElement*>& elements)
{
    // Two thousand matching steps for each element are far more than real
    // sheets take; a sheet of deep descendant chains over a deep tree could
    // take hours.
    const long long budget = 2000LL * static_cast<long long>(elements.size()) + 1000000;
    Steps = 0;
    // Which rule sets a property: presentation attributes, then ordinary
    // rules, the style attribute, important rules and important style
    // declarations, each by specificity and then by order.
    using TRank = std::tuple<int, int, int>;
    for (TElement* e : elements) {
        std::array<TRank, PropertyCount> rank;
        rank.fill({ -1, 0, 0 });
        auto offer = [&](TProperty p, std::string_view value, TRank r) {
            if (r >= rank[p]) {
                rank[p] = r;
                e->Specified[p] = Value(value);
            }
        };
        for (int p = 0; p < PropertyCount; ++p)
            if (const std::string* a = e->Attribute(PropertyNames[p]))
                offer(static_cast<TProperty>(p), Trim(*a), { 0, 0, 0 });
        for (const TRule& r : Rules) {
            if (Matches(r.Selector, r.Selector.size() - 1, e))
                offer(r.Property, r.Value, { r.Important ? 3 : 1, r.Specificity, r.Order });
            if (Steps > budget)
                return false;
        }
        if (const std::string* style = e->Attribute("style"))
            for (const TDeclaration& d : ParseDeclarations(*style))
                offer(d.Property, d.Value, { d.Important ? 4 : 2, 0, 0 });
    }
    return true;
}

} // namespace SvgFile::detail
