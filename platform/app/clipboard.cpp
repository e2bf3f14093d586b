#include "../vcl_clipboard.h"
#include "../vcl_progress.h"
#include "app/app.h"
#include "gdi/bitmap.h"
#include "gdi/handles.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QStringList>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace platform::detail;

void SetClipboardItems(const std::vector<TClipboardItem>& Items)
{
    auto* data = new QMimeData;
    for (const TClipboardItem& item : Items)
        data->setData(QString::fromStdString(item.Mime), QByteArray(item.Bytes.data(), static_cast<qsizetype>(item.Bytes.size())));
    // The clipboard owns the data from here on.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool GetClipboardItem(const std::string& Mime, std::string& Bytes)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromStdString(Mime);
    if (!data || !data->hasFormat(type))
        return false;
    const QByteArray bytes = data->data(type);
    Bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

std::string BitmapToPng(TBitmap& Bitmap)
{
    DCObject* dc = DCFromHandle(Bitmap.Canvas->Handle);
    if (!dc || !dc->bitmap)
        return {};
    const QImage whole = dc->bitmap->Whole();
    if (whole.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!whole.save(&buffer, "PNG"))
        return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

using Clock = std::chrono::steady_clock;

// The clipboard of this process, or of a platform whose reads are bounded by
// Qt itself: one look at the types, then the renderings.
void ReadFromQt(const std::vector<std::string>& Mimes, std::size_t MaxBytes, std::vector<TClipboardItem>& Items)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    const QStringList offered = data->formats();
    for (const std::string& mime : Mimes) {
        const QString type = QString::fromStdString(mime);
        if (!offered.contains(type))
            continue;
        const QByteArray bytes = data->data(type);
        Items.push_back(
            { mime, std::string(bytes.constData(), std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), MaxBytes + 1)) });
    }
}

// The X clipboard read on a connection of its own, so that a program that
// holds the selection and never answers costs one bounded wait instead of
// Qt's five seconds a request, and the windows go on repainting meanwhile.
class XClipboardReader {
public:
    explicit XClipboardReader(TLongJob& Job)
        : Start(Clock::now())
        , Deadline(Start + std::chrono::milliseconds(ClipboardPatienceMs))
        , Job(Job)
    {
    }
    ~XClipboardReader()
    {
        if (Connection)
            xcb_disconnect(Connection);
    }
    XClipboardReader(const XClipboardReader&) = delete;
    XClipboardReader& operator=(const XClipboardReader&) = delete;

    // False when no connection of its own could be had: Qt's is asked then.
    bool Connected = false;

    TClipboardRead Read(const std::vector<std::string>& Mimes, std::size_t MaxBytes, std::vector<TClipboardItem>& Items)
    {
        if (!Connect())
            return TClipboardRead::Answered;
        Connected = true;
        std::vector<std::string> names { "CLIPBOARD", "TARGETS", "INCR", "CURVE_EDITOR_CLIPBOARD" };
        names.insert(names.end(), Mimes.begin(), Mimes.end());
        const std::vector<xcb_atom_t> atoms = Intern(names);
        if (atoms.size() != names.size())
            return TClipboardRead::Answered;
        Clipboard = atoms[0];
        Incr = atoms[2];
        Property = atoms[3];
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(Connection, xcb_get_selection_owner(Connection, Clipboard), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        if (!owned)
            return TClipboardRead::Answered;

        std::string targets;
        TClipboardRead r = Convert(atoms[1], (1u << 16) * 4, targets);
        if (r != TClipboardRead::Answered)
            return r;
        const auto* offered = reinterpret_cast<const xcb_atom_t*>(targets.data());
        const std::size_t count = targets.size() / sizeof(xcb_atom_t);
        for (std::size_t i = 0; i < Mimes.size(); ++i) {
            const xcb_atom_t type = atoms[4 + i];
            if (std::find(offered, offered + count, type) == offered + count)
                continue;
            std::string bytes;
            r = Convert(type, MaxBytes + 1, bytes);
            if (r != TClipboardRead::Answered)
                return r;
            if (Refused)
                continue;
            Items.push_back({ Mimes[i], std::move(bytes) });
        }
        return TClipboardRead::Answered;
    }

private:
    bool Connect()
    {
        // The display Qt was told to use, by -display or by DISPLAY; Qt
        // takes -display off its own list of arguments.
        const std::string& display = StartedXDisplay();
        int screen = 0;
        Connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
        if (xcb_connection_has_error(Connection))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(Connection));
        for (int i = 0; i < screen && it.rem > 0; ++i)
            xcb_screen_next(&it);
        if (it.rem == 0)
            return false;
        Window = xcb_generate_id(Connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            it.data->root_visual, XCB_CW_EVENT_MASK, &events);
        return true;
    }

    std::vector<xcb_atom_t> Intern(const std::vector<std::string>& Names)
    {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const std::string& name : Names)
            cookies.push_back(xcb_intern_atom(Connection, 0, static_cast<uint16_t>(name.size()), name.data()));
        std::vector<xcb_atom_t> atoms;
        for (xcb_intern_atom_cookie_t cookie : cookies) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(Connection, cookie, nullptr);
            if (reply)
                atoms.push_back(reply->atom);
            std::free(reply);
        }
        return atoms;
    }

    // The next event that Wanted takes, waiting no later than the
    // deadline; the windows repaint and the job looks for Cancel meanwhile.
    template <class F> TClipboardRead Await(F Wanted, xcb_generic_event_t*& Event)
    {
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(Connection)) {
                if (Wanted(e)) {
                    Event = e;
                    return TClipboardRead::Answered;
                }
                std::free(e);
            }
            if (xcb_connection_has_error(Connection))
                return TClipboardRead::NoAnswer;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const Clock::time_point now = Clock::now();
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - Start);
            if (!Job.Step(waited.count()))
                return TClipboardRead::Cancelled;
            if (now >= Deadline)
                return TClipboardRead::NoAnswer;
            pollfd fd { xcb_get_file_descriptor(Connection), POLLIN, 0 };
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - now).count();
            ::poll(&fd, 1, static_cast<int>(std::clamp<long long>(left, 1, 20)));
        }
    }

    // The property's value, deleted once read; at most Limit bytes of it.
    bool TakeProperty(std::size_t Limit, xcb_atom_t& Type, std::string& Bytes)
    {
        const uint32_t words = static_cast<uint32_t>(std::min<std::size_t>(Limit / 4 + 1, 0x3FFFFFFF));
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 1, Window, Property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr);
        if (!reply)
            return false;
        Type = reply->type;
        const std::size_t length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
        Bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)), std::min(length, Limit));
        // A value longer than was fetched is not deleted by the read. Any
        // other is deleted by it and no more: a second deletion could take
        // the next piece of an incremental answer already there.
        if (reply->bytes_after > 0)
            xcb_delete_property(Connection, Window, Property);
        std::free(reply);
        return true;
    }

    // Asks the owner for the selection as Target and reads its answer, in
    // one piece or in increments.
    TClipboardRead Convert(xcb_atom_t Target, std::size_t Limit, std::string& Bytes)
    {
        Refused = false;
        xcb_convert_selection(Connection, Window, Clipboard, Target, Property, XCB_CURRENT_TIME);
        xcb_flush(Connection);
        xcb_generic_event_t* event = nullptr;
        TClipboardRead r = Await(
            [&](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                return n->requestor == Window && n->selection == Clipboard && n->target == Target;
            },
            event);
        if (r != TClipboardRead::Answered)
            return r;
        const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_NONE;
        std::free(event);
        xcb_atom_t type = XCB_NONE;
        if (refused || !TakeProperty(Limit, type, Bytes)) {
            Refused = true;
            return TClipboardRead::Answered;
        }
        if (type != Incr)
            return TClipboardRead::Answered;
        // Sent in pieces: each new value of the property is the next one, an
        // empty one ends it. Deleting the property asks for the next.
        xcb_flush(Connection);
        Bytes.clear();
        for (;;) {
            r = Await(
                [&](xcb_generic_event_t* e) {
                    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    return n->window == Window && n->atom == Property && n->state == XCB_PROPERTY_NEW_VALUE;
                },
                event);
            if (r != TClipboardRead::Answered)
                return r;
            std::free(event);
            std::string piece;
            if (!TakeProperty(Limit, type, piece))
                return TClipboardRead::NoAnswer;
            xcb_flush(Connection);
            if (piece.empty())
                return TClipboardRead::Answered;
            if (Bytes.size() < Limit)
                Bytes.append(piece, 0, Limit - Bytes.size());
        }
    }

    Clock::time_point Start, Deadline;
    TLongJob& Job;
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Window = XCB_NONE;
    xcb_atom_t Clipboard = XCB_NONE, Incr = XCB_NONE, Property = XCB_NONE;
    bool Refused = false;
};

} // namespace

TClipboardRead ReadClipboardItems(const std::vector<std::string>& Mimes, std::size_t MaxBytes, std::vector<TClipboardItem>& Items)
{
    Items.clear();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (QGuiApplication::platformName() != "xcb" || clipboard->ownsClipboard()) {
        ReadFromQt(Mimes, MaxBytes, Items);
        return TClipboardRead::Answered;
    }
    TLongJob job("Pasting", "Waiting for the program that holds the clipboard\u2026", ClipboardPatienceMs);
    XClipboardReader reader(job);
    const TClipboardRead r = reader.Read(Mimes, MaxBytes, Items);
    if (r != TClipboardRead::Answered)
        Items.clear();
    else if (!reader.Connected)
        ReadFromQt(Mimes, MaxBytes, Items);
    return r;
}
