/*
 * Runs an httplib server on a background thread and gives tests ready-made replies, from plain
 * bodies to stalls and cut connections. The constructor picks the server kind and, for HTTPS,
 * writes a certificate; routes are then registered, Start() binds the port and launches the
 * thread, and Stop() wakes sleeping handlers and joins it. The mutex guards the stop flag and the
 * request counter, which handler threads share with the test; the port, the error text and the
 * started flag are used without it.
 */
#include "testing/test_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>

namespace testing_support {

namespace {

// inet_pton returns 1 just for a complete numeric address, so "localhost" fails both tries.
// Sixteen bytes hold an IPv6 address, the larger of the two results.
bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The certificate is passed as both issuer and subject because it signs itself. The "hash" value
// is computed from its public key, so the key must be set before this runs. X509_add_ext stores a
// copy, so the extension is freed here whether or not adding worked.
bool AddExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Writes the certificate if one is given, otherwise the key, unencrypted. fclose stands first in
// the result so that the file is closed even after a failed write, and a failed flush counts as a
// failure.
bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const bool ok = cert != nullptr ? PEM_write_X509(file, cert) == 1
                                    : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr,
                                                           nullptr) == 1;
    return std::fclose(file) == 0 && ok;
}

// Writes `count` bytes of `fill` to the sink in pieces, so large bodies stream.
bool WriteFill(httplib::DataSink& sink, std::size_t count, char fill) {
    // For a count of 40000 the loop sends 16384, 16384 and 7232 bytes from this one buffer. A
    // count of 0 sends nothing and succeeds.
    const std::string piece(std::min<std::size_t>(count, 16 * 1024), fill);
    while (count > 0) {
        const std::size_t n = std::min(count, piece.size());
        if (!sink.write(piece.data(), n)) return false;
        count -= n;
    }
    return true;
}

}  // namespace

TestServer::TestServer(Mode mode, std::vector<std::string> cert_hosts)
    : mode_(mode), cert_hosts_(std::move(cert_hosts)) {
    // A handler that writes to a client which has gone away must not kill the test run.
    ::signal(SIGPIPE, SIG_IGN);
    if (mode_ == Mode::Https && MakeCertificate()) {
        server_ = std::make_unique<httplib::SSLServer>(cert_path_.c_str(), key_path_.c_str());
    } else {
        // Also taken when the certificate could not be made, so that routes can still be
        // registered on a real object; Start() then refuses to run it.
        server_ = std::make_unique<httplib::Server>();
    }
    // One request per connection: an idle kept-alive connection would hold up Stop() for the
    // server's keep-alive wait.
    server_->set_keep_alive_max_count(1);
}

TestServer::~TestServer() {
    // The thread is joined before the server object it runs on is destroyed. The error_code
    // overload below keeps a failed removal from throwing out of the destructor.
    Stop();
    server_.reset();
    if (!temp_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temp_dir_, ignored);
    }
}

bool TestServer::MakeCertificate() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brumo-test-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot create a temporary folder for the certificate";
        return false;
    }
    // Recorded as soon as the folder exists, so the destructor removes it even if a later step
    // fails.
    temp_dir_ = pattern;

    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // An empty host list is refused here because the first host becomes the common name below.
    bool ok = key != nullptr && cert != nullptr && !cert_hosts_.empty();
    if (ok) {
        // A random serial: clients may cache certificates by issuer and serial.
        unsigned char serial[8];
        RAND_bytes(serial, sizeof(serial));
        // Clearing the top bit keeps the serial below 2^63, so its DER form needs no extra leading
        // zero byte.
        serial[0] &= 0x7f;
        BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
        BN_free(bn);

        // The field counts from zero: 2 means X.509 v3, the version that carries extensions.
        X509_set_version(cert, 2);
        // Backdated by an hour, so a client whose clock runs slightly behind still accepts it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cert_hosts_[0].c_str()),
                                   -1, -1, 0);
        // Issuer equal to subject makes it self-issued. The name is copied, so it must be filled
        // in first.
        X509_set_issuer_name(cert, name);

        std::string alt_names;
        for (const auto& host : cert_hosts_) {
            if (!alt_names.empty()) alt_names += ',';
            alt_names += (IsIpAddress(host) ? "IP:" : "DNS:") + host;
        }
        // Signing comes last because the signature covers the extensions. X509_sign returns the
        // signature's size, so success is above zero.
        ok = AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
             AddExtension(cert, NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert, NID_subject_key_identifier, "hash") &&
             AddExtension(cert, NID_subject_alt_name, alt_names) &&
             X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        cert_path_ = temp_dir_ + "/cert.pem";
        key_path_ = temp_dir_ + "/key.pem";
        ok = WritePem(cert_path_, cert, nullptr) && WritePem(key_path_, nullptr, key);
    }
    // Both free functions accept null, which covers a key or certificate that was never created.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) {
        error_ = "cannot make the self-signed certificate";
        // Start() takes an empty path as the sign that HTTPS has no certificate.
        cert_path_.clear();
    }
    return ok;
}

TestServer::Handler TestServer::Counted(Handler handler) {
    return
        [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            {
                // Counted before the handler runs, so a stalled request already shows in
                // requestCount(). The lock ends before the call because SleepUnlessStopped() takes
                // the same mutex.
                std::lock_guard lock(mutex_);
                ++request_count_;
            }
            handler(req, res);
        };
}

TestServer& TestServer::Get(const std::string& path, Handler handler) {
    server_->Get(path, Counted(std::move(handler)));
    return *this;
}

TestServer& TestServer::Post(const std::string& path, Handler handler) {
    server_->Post(path, Counted(std::move(handler)));
    return *this;
}

TestServer& TestServer::ServeBytes(const std::string& path, std::size_t bytes, char fill) {
    return Get(path, [bytes, fill](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(bytes, fill), "application/octet-stream");
    });
}

TestServer& TestServer::ServeChunked(const std::string& path, std::size_t bytes, char fill) {
    return Get(path, [bytes, fill](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [bytes, fill](std::size_t offset, httplib::DataSink& sink) {
                // For 10000 bytes the calls at offsets 0, 4096 and 8192 send 4096, 4096 and 1808,
                // and the last one ends the body. For 0 bytes the first call just ends it.
                if (offset < bytes &&
                    !WriteFill(sink, std::min<std::size_t>(bytes - offset, 4096), fill)) {
                    return false;
                }
                if (offset + 4096 >= bytes) sink.done();
                return true;
            });
    });
}

TestServer& TestServer::Stall(const std::string& path, std::chrono::milliseconds duration) {
    return Get(path, [this, duration](const httplib::Request&, httplib::Response& res) {
        SleepUnlessStopped(duration);
        res.set_content("late", "text/plain");
    });
}

TestServer& TestServer::CloseMidBody(const std::string& path, std::size_t announced,
                                     std::size_t sent) {
    return Get(path, [announced, sent](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(announced, "application/octet-stream",
                                 [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // Refusing to go on makes the server drop the connection.
                                     if (offset >= sent) return false;
                                     // With 1000 announced and 100 sent, the first call writes 100
                                     // bytes and the next, at offset 100, refuses. `sent` must be
                                     // below `announced` for the body to be cut short.
                                     return WriteFill(sink, sent - offset, 'x');
                                 });
    });
}

TestServer& TestServer::StallMidBody(const std::string& path, std::size_t announced,
                                     std::size_t sent) {
    return Get(path, [this, announced, sent](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            announced, "application/octet-stream",
            [this, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset < sent) return WriteFill(sink, sent - offset, 'x');
                // Stop() ends this wait early; otherwise the connection is dropped after five
                // minutes, with the body still incomplete.
                SleepUnlessStopped(std::chrono::minutes(5));
                return false;
            });
    });
}

bool TestServer::Start() {
    if (started_) return true;
    if (mode_ == Mode::Https && cert_path_.empty()) {
        // Keeps the more exact reason that MakeCertificate() left.
        if (error_.empty()) error_ = "no certificate";
        return false;
    }
    if (!server_->is_valid()) {
        error_ = "the server could not be set up";
        return false;
    }
    // Bound here and not on the thread, so the port is known, and Url() usable, when Start()
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        error_ = "cannot bind a port on 127.0.0.1";
        return false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the accept loop runs would be lost and the join would hang, so wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Set before the check because Stop() returns early without it and would leave the thread
    // unjoined.
    started_ = true;
    if (!server_->is_running()) {
        error_ = "the server did not start listening";
        Stop();
        return false;
    }
    return true;
}

void TestServer::Stop() {
    {
        // The flag changes under the mutex so that a handler about to sleep cannot miss the
        // wake-up. The lock is released before the join, since waking handlers need it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (!started_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    started_ = false;
}

std::string TestServer::Url(std::string_view path) const { return UrlFor("127.0.0.1", path); }

std::string TestServer::UrlFor(std::string_view host, std::string_view path) const {
    std::string url = mode_ == Mode::Https ? "https://" : "http://";
    url += host;
    url += ':';
    url += std::to_string(port_);
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

bool TestServer::SleepUnlessStopped(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // wait_for returns the flag's final value, so the negation yields true when the full time
    // passed. Once the flag is set, the call returns false without sleeping.
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

int TestServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return request_count_;
}

}  // namespace testing_support
