// The engine's own handshake for a server's certificate against the loopback servers: the run's CA server and another
// CA's server show their certificates (which the system does not trust, and which the extra CA file accepts only for
// the run's CA), a port where nothing listens and a plain HTTP server show none; the answer comes exactly once.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "browser/view/CertificateProbe.h"
#include "browser/view/TlsTrust.h"
#include "support/PlatformServer.h"
#include "support/UnusedPort.h"

namespace {

using namespace browser;

// The most real time a handshake with a loopback server may take on a loaded machine in a sanitizer build.
constexpr auto kRealLimit = std::chrono::seconds(60);

struct Seen {
    int answers = 0;
    bool certificate = false;
    bool systemTrusted = false;
    bool acceptedByCaFile = false;
};

gboolean Wake(gpointer) { return G_SOURCE_CONTINUE; }

// Runs one probe on a main context of its own until its answer comes, then what else that context has to run.
Seen Probe(uint16_t port) {
    TlsTrust trust;
    trust.Load(vktest::PlatformServer::CaFile());
    Seen seen;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Wakes the wait now and then, so that the limit is checked even when nothing comes.
    GSource* wake = g_timeout_source_new(50);
    g_source_set_callback(wake, &Wake, nullptr, nullptr);
    g_source_attach(wake, context);
    CertificateProbe::Start("127.0.0.1", port, true, [&](const CertificateProbe::Answer& answer) {
        ++seen.answers;
        seen.certificate = answer.certificate != nullptr;
        seen.systemTrusted = answer.systemTrusted;
        seen.acceptedByCaFile = answer.certificate && trust.Accepts(answer.certificate, "127.0.0.1");
    });
    const auto end = std::chrono::steady_clock::now() + kRealLimit;
    while (seen.answers == 0 && std::chrono::steady_clock::now() < end) g_main_context_iteration(context, TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return seen;
}

TEST(CertificateProbe, ShowsWhatTheServerPresents) {
    vktest::PlatformServer runCa;
    vktest::PlatformServerOptions otherOptions;
    otherOptions.otherCa = true;
    vktest::PlatformServer otherCa(otherOptions);
    vktest::UnusedPort closed;
    struct Case {
        const char* name;
        int port;
        bool certificate;
        bool acceptedByCaFile;
    };
    const Case cases[] = {
        {"the run's CA server", runCa.HttpsPort(), true, true},
        {"another CA's server", otherCa.HttpsPort(), true, false},
        {"a port where nothing listens", closed.Port(), false, false},
        {"a plain HTTP server", runCa.HttpPort(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = Probe(static_cast<uint16_t>(c.port));
        EXPECT_EQ(seen.answers, 1);
        EXPECT_EQ(seen.certificate, c.certificate);
        EXPECT_FALSE(seen.systemTrusted) << "the system's trust names neither CA";
        EXPECT_EQ(seen.acceptedByCaFile, c.acceptedByCaFile);
    }
}

}  // namespace
