#include "app/vespra.h"

#include <cstdio>
#include <exception>

#include "platform/sleep_block.h"
#include "platform/termination_signals.h"
#include "toolkit/application.h"
#include "toolkit/backend.h"
#include "ui/main_window.h"

namespace app {

int RunVespra() {
    try {
        // The countdown starts with the window, and taking the block needs a
        // library that loads while the display answers.
        platform::SystemSleepBlock().Prepare();
        const auto backend = toolkit::CreateNativeBackend();
        toolkit::Application application(*backend);
        // A second start only shows the running countdown.
        if (!application.ClaimSoleInstance()) return 0;
        application.Title = "Vespra";
        // Asked to end, the program ends between events, never inside a store.
        if (platform::DescriptorSource* signals = platform::CatchTerminationSignals()) application.Watch(*signals);
        application.CreateForm<ui::TForm1>();
        application.Run();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vespra: %s\n", error.what());
        return 1;
    }
}

}  // namespace app
