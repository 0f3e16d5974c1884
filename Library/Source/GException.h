// The exception family of the foundation library: every failure it reports is one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string_view>

// Root of the family. Holds a message of at most 254 characters (longer texts are cut), a flag and an
// error code. Handlers read only what(); code and flag travel for whoever wants them.
class GException : public std::exception {
public:
    static constexpr std::size_t kMaxMessage = 254;

    GException(int32_t code, uint8_t flag);     // empty message
    explicit GException(std::string_view text); // code 0, flag 0
    GException(int32_t code, std::string_view text, uint8_t flag);
    GException(const GException&) = default;
    GException& operator=(const GException&) = default;
    ~GException() override = default;

    const char* what() const noexcept override { return message_; }
    int32_t code() const noexcept { return code_; }
    uint8_t flag() const noexcept { return flag_; }

private:
    void store(std::string_view text) noexcept;

    char message_[kMaxMessage + 1];
    uint8_t flag_;
    int32_t code_;
};

// A socket call or the socket layer's start-up failed.
class GIdException : public GException {
public:
    GIdException(std::string_view text, int32_t code, uint8_t flag) : GException(code, text, flag) {}
};

// Nothing became ready or arrived in time, or a receive returned no bytes.
class GIdETimeout : public GIdException {
public:
    explicit GIdETimeout(std::string_view text) : GIdException(text, 0, 1) {}
};

// Switching the broadcast option or sending the broadcast failed; the code is the socket layer's last
// error number (errno) at the moment of construction.
class GIdEBroadcast : public GIdException {
public:
    explicit GIdEBroadcast(std::string_view text);
};

// A special address of an unknown kind was asked for.
class GIdEAddress : public GIdException {
public:
    GIdEAddress() : GIdException("[GIdBase] bad address", 0, 1) {}
};

// The closed-connection kind of the socket layer; the code is the last socket error number.
class GIdEClosedGracefully : public GIdException {
public:
    GIdEClosedGracefully();
};

// A TFTP exchange failed or the server sent an error packet.
class GIdTFTPException : public GIdException {
public:
    explicit GIdTFTPException(std::string_view text) : GIdException(text, 0, 1) {}
};

// A TFTP read ended with blocks missing.
class GIdTFTPNoAllPacketsException : public GIdTFTPException {
public:
    explicit GIdTFTPNoAllPacketsException(std::string_view text) : GIdTFTPException(text) {}
};

// Base of the memory-stream errors; never raised by itself.
class EStreamException : public GException {
protected:
    explicit EStreamException(std::string_view text) : GException(0, text, 1) {}
};

// The external allocator of a stream gave no buffer or a shorter one than asked.
class EStreamNoMemory : public EStreamException {
public:
    explicit EStreamNoMemory(std::string_view text) : EStreamException(text) {}
};

// Loading a file into a stream failed.
class EStreamSome : public EStreamException {
public:
    explicit EStreamSome(std::string_view text) : EStreamException(text) {}
};

// The run time's access-violation exception (raised for an element index out of range). It stands
// outside the family above: a handler for GException does not catch it.
class EAccessViolation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
