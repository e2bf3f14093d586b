/*
 * Implements a list of strings that each carry an object pointer, and the conversions between
 * integers, error codes and text. Text and pointer are stored as one pair, so sorting and deleting
 * move them together. The list only holds the pointers: removing an entry does not delete its
 * object. Searching by text and default sorting share one comparison that ignores case, and a bad
 * index or number is reported by an exception before anything changes.
 */
#include "vcl.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

// ----- TStringList -----------------------------------------------------------

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= GetCount())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object)
{
    FItems.emplace_back(s, object);
    return GetCount() - 1;
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object)
{
    // Unlike CheckIndex this lets index equal the count, which appends.
    if (index < 0 || index > GetCount())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.insert(FItems.begin() + index, { s, object });
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TStringList::Clear() { FItems.clear(); }

namespace {

// The default text comparison: case is ignored.
int CompareText(const std::string& a, const std::string& b)
{
    // The common part decides first and the length after it, so "ab" comes before "abc".
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters for bytes above 127: std::tolower is undefined for negative values
        // other than EOF, and char may be signed.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// A linear search that ignores case and gives the first match, or -1; it does not rely on the list
// being sorted.
int TStringList::IndexOf(const std::string& s) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (CompareText(FItems[static_cast<std::size_t>(i)].first, s) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const TObject* object) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[static_cast<std::size_t>(i)].second == object)
            return i;
    return -1;
}

void TStringList::Sort()
{
    // Stable, so entries that differ only in case, such as A and a, keep their order.
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
}

void TStringList::CustomSort(TCompare compare)
{
    if (!compare || GetCount() < 2)
        return;
    // The comparison works on indices into this list, so sort a copy of the
    // order and read the entries through a scratch list.
    std::vector<int> order(static_cast<std::size_t>(GetCount()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Only the indices move here. The list must stay as it is while compare reads it, since a and
    // b are positions in the unsorted list.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    std::vector<std::pair<std::string, TObject*>> sorted;
    sorted.reserve(order.size());
    for (int i : order)
        sorted.push_back(FItems[static_cast<std::size_t>(i)]);
    // The entries are replaced only once the sort is done, so an exception from compare, such as
    // StrToInt's on a bad entry, leaves the list as it was.
    FItems = std::move(sorted);
}

TObject* TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)].second;
}

void TStringList::PutObject(int index, TObject* object)
{
    CheckIndex(index);
    FItems[static_cast<std::size_t>(index)].second = object;
}

std::string TStringList::Get(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)].first;
}

void TStringList::Put(int index, const std::string& s)
{
    CheckIndex(index);
    // Replaces the text alone; the entry keeps its object and its place, even in a list that was
    // sorted before.
    FItems[static_cast<std::size_t>(index)].first = s;
}

// ----- conversions -------------------------------------------------------------

std::string IntToStr(long long value) { return std::to_string(value); }

// Accepts leading white space, a sign and decimal digits up to the end of the text; trailing
// spaces are refused. " 42" gives 42.
int StrToInt(const std::string& text)
{
    std::size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    const std::string body = text.substr(start, end - start);
    bool ok = !body.empty();
    long long value = 0;
    if (ok) {
        // strtoll sets errno on overflow but does not reset it on success, so an old error would
        // make a good number fail.
        errno = 0;
        char* stop = nullptr;
        value = std::strtoll(body.c_str(), &stop, 10);
        // The stop position catches "12a", where reading ends at the a, and "-", where nothing is
        // read. 99999999999 fits a long long and is caught by the int limits instead.
        ok = errno == 0 && stop && *stop == '\0' && stop != body.c_str() && value >= INT_MIN && value <= INT_MAX;
    }
    if (!ok)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(value);
}

std::string SysErrorMessage(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory is available to process this command.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_CAN_NOT_COMPLETE:
        return "Cannot complete this function.";
    case ERROR_INVALID_WINDOW_HANDLE:
        return "Invalid window handle.";
    case ERROR_DC_NOT_FOUND:
        return "Invalid device context (DC) handle.";
    default:
        // Callers can tell an unknown code by the empty text.
        return "";
    }
}
