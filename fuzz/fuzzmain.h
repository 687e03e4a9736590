#pragma once

// The entry every target shares (fuzzmain.cpp): libFuzzer's two functions, the program's
// locale, and the input taken apart from the front. A target defines fuzzOne() only.

#include "fuzz/fuzzcheck.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

/// One input, read from the front: first the bytes that steer a target (a mode, a length, a
/// number), then the rest as the data the target works on.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    /// Bytes not taken yet.
    size_t size() const { return m_size - m_pos; }
    bool atEnd() const { return size() == 0; }

    /// The next byte; there must be one.
    uint8_t takeByte()
    {
        FUZZ_CHECK(!atEnd());
        return m_data[m_pos++];
    }

    /// The next sizeof(T) bytes as a T, in the machine's byte order; they must be there.
    template<typename T> T take()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        FUZZ_CHECK(size() >= sizeof(T));
        T value;
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }

    /// The next \a n bytes (at most what is left), viewed where they are.
    QByteArrayView takeBytes(size_t n)
    {
        n = std::min(n, size());
        const QByteArrayView bytes(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return bytes;
    }

    /// All that is left, copied into a buffer of its own of exactly its length, so that ASan
    /// stops any read outside it, before it as well as past its end. Valid until the next call.
    QByteArrayView takeRest()
    {
        const size_t n = size();
        m_rest = std::make_unique<char[]>(n);
        if (n > 0)
            std::memcpy(m_rest.get(), m_data + m_pos, n);
        m_pos = m_size;
        return {m_rest.get(), qsizetype(n)};
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    std::unique_ptr<char[]> m_rest;
};

/// One run of the target on \a input; a broken invariant stops it through FUZZ_CHECK.
void fuzzOne(FuzzInput &input);
