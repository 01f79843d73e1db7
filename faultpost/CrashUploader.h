// Report mode's two requests to the platform's application server: the crash zip's upload (multipart part "file")
// and the crash report with the user's description and the uploaded file's address. The server address and the
// extra CA file come from the client's `app.config`. Both transfers are set up through net::TransferSetup: TLS
// certificates are verified against the system's trust plus the extra CA file (a refused file is traced once and
// fails the transfer), no proxy, and what is traced of URLs and replies goes through the secret masker.
// Threads: the sender's single thread.
#pragma once

#include <string>

class CrashUploader {
public:
    // The whole upload's time limit unless `faultpost.uploadTimeoutMs` says otherwise.
    static constexpr long kDefaultUploadTimeoutMs = 120'000;

    // Reads `server.quibra.app.host`, `server.quibra.app.port`, `http.caFile` and `faultpost.uploadTimeoutMs` (a
    // positive number of milliseconds; anything else keeps the default) from exeDir + "config/app.config" with the
    // client's rules (one key=value a line, "#" lines are comments, the first occurrence wins), allowing blanks
    // around "=". A missing file leaves them empty.
    void LoadServerAddress(const std::string& exeDir);
    // Up to three uploads of the zip, one after the other. 0 on success, else the last reply code read or 1.
    // `fileUrl` gets the reply's "body"."url" (also for a non-zero code).
    int UploadCrashZip(const std::string& zipPath, std::string* fileUrl);
    // The crash report; the reply's "code", or 1 on failure.
    int SendCrashReport(const std::string& version, const std::string& description, const std::string& logUrl);

    // Transfers; true on failure (status 400 or more fails the upload, never the report). Each upload ends as a
    // failure once it has run for the upload time limit, whatever the server still sends.
    bool HttpUploadFile(const std::string& url, const std::string& filePath, std::string* reply);
    bool HttpPostUrl(const std::string& url, std::string* reply, long timeoutSeconds);

    // "https://" + host + (":" + port when there is a port)
    std::string BaseUrl() const;
    const std::string& Host() const { return host_; }
    const std::string& Port() const { return port_; }
    const std::string& CaFile() const { return caFile_; }
    void SetServer(std::string host, std::string port, std::string caFile);
    long UploadTimeoutMs() const { return uploadTimeoutMs_; }
    void SetUploadTimeoutMs(long ms) { uploadTimeoutMs_ = ms; }

private:
    std::string host_;
    std::string port_;
    std::string caFile_;
    long uploadTimeoutMs_ = kDefaultUploadTimeoutMs;
};

// Every byte other than letters, digits and "-", ".", "_", "~" as "%" and two upper-case hexadecimal digits.
std::string EscapeQueryValue(const std::string& value);
