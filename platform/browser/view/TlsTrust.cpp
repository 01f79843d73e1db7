// The extra CA file's trust over net's CA bundle.
#include "browser/view/TlsTrust.h"

#include <gio/gio.h>

namespace browser {
namespace {

// Decides whether a certificate is vouched for by the extra CA file: Load reads the file or keeps
// the reason for refusing it, and Accepts passes a certificate chain as PEM text to the loaded
// bundle.
constexpr char kPemProperty[] = "certificate-pem";

}  // namespace

void TlsTrust::Load(const std::string& caFile) {
    bundle_.reset();
    refusal_.clear();
    if (caFile.empty()) return;
    net::CaBundle::Status status = net::CaBundle::Status::kOk;
    bundle_ = net::CaBundle::Load(caFile, &status);
    if (!bundle_) refusal_ = net::CaBundle::RefusalLine(caFile, status);
}

bool TlsTrust::Accepts(GTlsCertificate* certificate, const std::string& host) const {
    if (!bundle_ || !certificate) return false;
    std::string chain;
    // Walks from the server's certificate up through its issuers, so the leaf comes first in the
    // text. The issuer pointers are borrowed; only the PEM copies are freed.
    for (GTlsCertificate* c = certificate; c; c = g_tls_certificate_get_issuer(c)) {
        gchar* pem = nullptr;
        g_object_get(c, kPemProperty, &pem, nullptr);
        if (pem) chain += pem;
        g_free(pem);
    }
    return bundle_->Verifies(chain, host);
}

}  // namespace browser
