/*
 * Maps handle values to live objects through one table per kind of handle. Registering an object
 * stores it under a fresh key and returns that key cast to a handle. Lookups turn the handle back
 * into the key and set the last error when nothing is stored there, and unregistering erases the
 * entry. The tables for contexts, regions and GDI objects own what they hold, so erasing an entry
 * destroys the object, while the window table only borrows its controls. The tables serve the
 * whole process, but the last error belongs to each thread.
 */
#include "gdi/handles.h"
#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "testing.h"

#include <unordered_map>

namespace platform::detail {
namespace {

    // Handle values carry their kind in the high bits and a serial number that
    // is never reused, so a stale handle can never name a newer object and a
    // handle of one kind is never taken for another.
    enum Kind : std::uint64_t { WindowKind = 1, DCKind = 2, RegionKind = 3, GdiObjectKind = 4 };
    // The low 40 bits hold the serial number and the bits above them the kind.
    constexpr int KindShift = 40;

    template <class T> class Table {
    public:
        explicit Table(Kind k)
            : kind(k)
        {
        }
        std::uint64_t Add(T value)
        {
            // The serial is raised before use, so it starts at 1, and a kind is never 0, so no key
            // equals a null handle. The second context registered gets (2 << 40) | 2, which is
            // 0x20000000002.
            std::uint64_t key = (std::uint64_t(kind) << KindShift) | ++serial;
            items.emplace(key, std::move(value));
            return key;
        }
        // The pointer leads into the map. Adding other entries leaves it valid, but removing this
        // one does not.
        T* Find(std::uint64_t key)
        {
            auto it = items.find(key);
            return it == items.end() ? nullptr : &it->second;
        }
        // An unknown key changes nothing and gives false, so unregistering a handle twice does no
        // harm.
        bool Remove(std::uint64_t key) { return items.erase(key) > 0; }
        int Count() const { return static_cast<int>(items.size()); }

    private:
        Kind kind;
        std::uint64_t serial = 0;
        std::unordered_map<std::uint64_t, T> items;
    };

    Table<TControl*>& Windows()
    {
        // A static inside the function is built at the first call, so a handle can be registered
        // even while other sources' globals are still being set up.
        static Table<TControl*> t(WindowKind);
        return t;
    }
    Table<std::unique_ptr<DCObject>>& DCs()
    {
        static Table<std::unique_ptr<DCObject>> t(DCKind);
        return t;
    }
    Table<std::unique_ptr<RegionObject>>& Regions()
    {
        static Table<std::unique_ptr<RegionObject>> t(RegionKind);
        return t;
    }

    Table<std::unique_ptr<GdiObject>>& GdiObjects()
    {
        static Table<std::unique_ptr<GdiObject>> t(GdiObjectKind);
        return t;
    }

    // The handle's pointer value is only a number here and is never dereferenced.
    template <class H> std::uint64_t Key(H h) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h)); }

} // namespace

HWND RegisterWindow(TControl* control) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(Windows().Add(control))); }
void UnregisterWindow(HWND wnd) { Windows().Remove(Key(wnd)); }

TControl* ControlFromHandle(HWND wnd)
{
    // Find returns the address of the stored pointer, so null here means an unknown handle, not a
    // null control.
    TControl** c = Windows().Find(Key(wnd));
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return *c;
}

HDC RegisterDC(std::unique_ptr<DCObject> dc) { return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(DCs().Add(std::move(dc)))); }

DCObject* DCFromHandle(HDC dc)
{
    auto* p = DCs().Find(Key(dc));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The table keeps ownership; the pointer dies when the handle is unregistered.
    return p->get();
}

void UnregisterDC(HDC dc) { DCs().Remove(Key(dc)); }

HGDIOBJ RegisterGdiObject(std::unique_ptr<GdiObject> object)
{
    return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(GdiObjects().Add(std::move(object))));
}

GdiObject* GdiObjectFromHandle(HGDIOBJ object)
{
    auto* p = GdiObjects().Find(Key(object));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return p->get();
}

// Looks at the kind bits alone, so it stays true for a handle already unregistered and leaves the
// last error as it was.
bool IsGdiObjectHandle(HGDIOBJ object) { return (Key(object) >> KindShift) == GdiObjectKind; }

void UnregisterGdiObject(HGDIOBJ object) { GdiObjects().Remove(Key(object)); }

namespace {
    int RegionsToFail = 0;
} // namespace

HRGN RegisterRegion(QRegion region)
{
    // Tested before anything is stored, so a forced failure leaves the live count unchanged. After
    // FailRegions(2) the next two calls return null and the third registers again.
    if (RegionsToFail > 0) {
        --RegionsToFail;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto obj = std::make_unique<RegionObject>();
    obj->region = std::move(region);
    return reinterpret_cast<HRGN>(static_cast<std::uintptr_t>(Regions().Add(std::move(obj))));
}

RegionObject* RegionFromHandle(HRGN rgn)
{
    auto* p = Regions().Find(Key(rgn));
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return p->get();
}

void UnregisterRegion(HRGN rgn) { Regions().Remove(Key(rgn)); }

} // namespace platform::detail

namespace {
// Successful lookups do not reset this, so it tells something only right after a call that failed.
thread_local DWORD LastError = ERROR_SUCCESS;
} // namespace

DWORD GetLastError() { return LastError; }
void SetLastError(DWORD code) { LastError = code; }

namespace platform {
int LiveWindows() { return detail::Windows().Count(); }
int LiveDCs() { return detail::DCs().Count(); }
int LiveRegions() { return detail::Regions().Count(); }
int LiveGdiObjects() { return detail::GdiObjects().Count(); }
int LiveCanvases() { return detail::CanvasCount; }
void FailRegions(int count) { detail::RegionsToFail = count; }
} // namespace platform
