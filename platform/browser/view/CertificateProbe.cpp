// The engine's own TLS handshake for a server's certificate.
#include "browser/view/CertificateProbe.h"

#include <gio/gio.h>

#include <memory>

namespace browser {
namespace {

constexpr char kAcceptCertificateSignal[] = "accept-certificate";
constexpr char kEventSignal[] = "event";

// One handshake under way: what it learnt of the server's certificate, and whom to tell.
struct Probe {
    CertificateProbe::Done done;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = static_cast<GTlsCertificateFlags>(0);
    bool handshaken = false;
};

// Emitted only for a certificate the system's trust does not verify: kept, and the handshake goes on to its end.
gboolean AcceptCertificate(GTlsConnection*, GTlsCertificate* certificate, GTlsCertificateFlags errors, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    if (!probe->certificate) probe->certificate = G_TLS_CERTIFICATE(g_object_ref(certificate));
    probe->errors = errors;
    return TRUE;
}

void OnEvent(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING) {
        g_signal_connect(connection, kAcceptCertificateSignal, G_CALLBACK(&AcceptCertificate), probe);
        return;
    }
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKED) return;
    probe->handshaken = true;
    if (probe->certificate) return;
    GTlsCertificate* peer = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(connection));
    if (peer) probe->certificate = G_TLS_CERTIFICATE(g_object_ref(peer));
    probe->errors = g_tls_connection_get_peer_certificate_errors(G_TLS_CONNECTION(connection));
}

void OnConnected(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
    GSocketClient* client = G_SOCKET_CLIENT(source);
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect_finish(client, result, &error);
    if (error) g_error_free(error);
    // Nothing is sent: the connection closes with its last reference.
    if (connection) g_object_unref(connection);
    g_signal_handlers_disconnect_by_data(client, probe.get());
    g_object_unref(client);
    CertificateProbe::Answer answer;
    if (probe->handshaken || probe->certificate) {
        answer.certificate = probe->certificate;
        answer.systemTrusted = probe->handshaken && probe->errors == 0;
    }
    probe->done(answer);
    if (probe->certificate) g_object_unref(probe->certificate);
}

}  // namespace

void CertificateProbe::Start(const std::string& host, uint16_t port, bool direct, Done done) {
    auto* probe = new Probe{std::move(done)};
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_tls(client, TRUE);
    if (direct) g_socket_client_set_enable_proxy(client, FALSE);
    g_signal_connect(client, kEventSignal, G_CALLBACK(&OnEvent), probe);
    GSocketConnectable* address = g_network_address_new(host.c_str(), port);
    g_socket_client_connect_async(client, address, nullptr, &OnConnected, probe);
    g_object_unref(address);
}

}  // namespace browser
