// Creating and deleting curves from the main window's buttons, many times
// over: the layer's live counts and the heap must come back to their level.

#include "app/Unit1.h"
#include "editor/uDravel.h"
#include "session/Session.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The test's own code is compiled without the sanitizers even where the
// code it tests is instrumented, so whether the address sanitizer runs is
// asked of the program as linked: its runtime defines this.
extern "C" void __asan_init() __attribute__((weak));
bool Sanitized() { return __asan_init != nullptr; }

long ResidentKB()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long HeapInUseKB() { return static_cast<long>(mallinfo2().uordblks / 1024); }

// LEAK_WARMUP and LEAK_CYCLES override the numbers of cycles for a long
// measurement.
int Setting(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

TEST(CurveLifetime, CreatingAndDeletingCurvesReturnsMemoryAndHandles)
{
    const test::Counts before = test::Counts::Now();
    auto* form = new TForm1(Application);
    form->Show();
    Application->ProcessMessages();
    const test::Counts empty = test::Counts::Now();

    // Every kind the buttons make, each shown, drawn and deleted again.
    TButton* kinds[] = { form->Button1, form->Button2, form->Button3, form->Button5 };
    auto cycle = [&](int n) {
        for (int i = 0; i < n; ++i)
            for (TButton* kind : kinds) {
                kind->Click();
                Application->ProcessMessages();
                Editor->RedrawAll(Editor->Curves);
                form->Button4->Click();
                Application->ProcessMessages();
                // The undo history keeps up to its bound of steps by design;
                // what is looked for here is memory that nothing holds.
                form->Session->History.Clear();
            }
        malloc_trim(0);
    };

    // The first cycles settle caches that grow once (glyph shapes, fonts).
    cycle(Setting("LEAK_WARMUP", 200));
    const int cycles = Setting("LEAK_CYCLES", 300);
    const long heap = HeapInUseKB();
    const long resident = ResidentKB();
    EXPECT_EQ(test::Counts::Now(), empty);
    cycle(cycles);
    const long heapGrowth = HeapInUseKB() - heap;
    const long residentGrowth = ResidentKB() - resident;
    std::printf("%d cycles of each kind after the first ones: heap %+ld KB (from %ld KB), resident %+ld KB (from %ld KB)\n", cycles,
        heapGrowth, heap, residentGrowth, resident);
    EXPECT_EQ(test::Counts::Now(), empty);
    // The address sanitizer's allocator keeps freed memory in quarantine and
    // answers mallinfo2 with its own figures; there only the counts tell.
    if (!Sanitized()) {
        // A kilobyte per curve would be over a megabyte here.
        EXPECT_LT(heapGrowth, 256) << "heap in use grew by " << heapGrowth << " KB";
        EXPECT_LT(residentGrowth * 20, resident) << "resident memory grew by more than 5%";
    }

    DestroyComponent(form);
    Application->OnMessage = nullptr;
    EXPECT_EQ(test::Counts::Now(), before);
}

} // namespace
