#pragma once

// Memory for secrets that is wiped, and the wipe verified, before it goes back to the
// heap: the allocator, the wiping byte vector and the text type SecureString.
//
// SecureString always keeps one terminating NUL after its characters, and bytes that
// themselves end in NUL supply that terminator (their length is then one less). Binary
// data (keys, upload bodies, decrypted content) therefore belongs in SecureBytes, never
// in a SecureString: a trailing zero byte would be taken for the terminator.

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace vantorel {

namespace detail {
// Wipes the bytes, verifies the wipe (a failure is reported as an error line naming file,
// the caller's source) and gives the memory back to the C heap.
void releaseSecureMemory(void* memory, std::size_t size, const char* file) noexcept;
} // namespace detail

// A stateless allocator over the C heap whose memory is wiped on release.
template <typename T> class SanitizingAllocator {
public:
    using value_type = T;

    SanitizingAllocator() noexcept = default;
    template <typename U> SanitizingAllocator(const SanitizingAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        void* memory = std::malloc(count == 0 ? 1 : count * sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }

    // The vector hands over its whole capacity, so every byte it ever held is wiped.
    void deallocate(T* pointer, std::size_t count) noexcept {
        detail::releaseSecureMemory(pointer, count * sizeof(T), __FILE__);
    }

    template <typename U> bool operator==(const SanitizingAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

// The wiping byte vector: keys, key shares, response bodies, decrypted bytes.
using SecureBytes = std::vector<unsigned char, SanitizingAllocator<unsigned char>>;

// Text for secrets (PEM keys and certificates, TLS data, request bodies, hexadecimal
// keys). Characters are bytes; a NUL inside the text is allowed.
//
// The buffer holds the characters and the terminator. Only a moved-from text has no
// buffer at all, so that moving never allocates and containers move secrets instead of
// copying them; it reads as the empty text and gets its terminator back when it is changed.
class SecureString {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    SecureString();
    // A null pointer gives the empty text.
    SecureString(const char* text);
    SecureString(const char* data, std::size_t length);
    SecureString(const unsigned char* data, std::size_t length);
    SecureString(const std::string& text);
    SecureString(std::size_t count, char byte);

    SecureString(const SecureString& other) = default;
    SecureString& operator=(const SecureString& other) = default;
    // The source is left as the empty text.
    SecureString(SecureString&& other) noexcept = default;
    SecureString& operator=(SecureString&& other) noexcept;
    ~SecureString() = default;

    char* data();
    const char* data() const {
        return buffer_.empty() ? kEmptyText : reinterpret_cast<const char*>(buffer_.data());
    }
    const char* c_str() const { return data(); }
    std::size_t size() const { return buffer_.empty() ? 0 : buffer_.size() - 1; }
    bool empty() const { return size() == 0; }

    char* begin() { return data(); }
    char* end() { return data() + size(); }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }

    // Offset of the first occurrence of other's characters, or npos. other must not be
    // empty.
    std::size_t find(const SecureString& other) const;
    void append(const SecureString& other);
    void resize(std::size_t count, char byte = '\0');
    // The characters without the terminator.
    SecureBytes toBytes() const;

private:
    // The one text a moved-from string reads as: one object, so that begin() and end() of the
    // same empty string agree (the compiler need not merge equal string literals).
    static constexpr char kEmptyText[1] = {};

    void addTerminator();
    void removeTerminator();

    SecureBytes buffer_;
};

} // namespace vantorel
