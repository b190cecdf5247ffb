// Text into fixed-size character buffers: every copy ends with its zero inside the buffer, either cut to fit
// or, where a cut text would name the wrong thing, refused whole.
#pragma once

#include <cstddef>
#include <cstring>

// dest = the first length characters of text, cut to size - 1 characters; size must be at least 1.
inline void CopyCut(char* dest, std::size_t size, const char* text, std::size_t length)
{
    if (length >= size)
        length = size - 1;
    std::memcpy(dest, text, length);
    dest[length] = '\0';
}

// dest = text (null as ""), cut to size - 1 characters; size must be at least 1.
inline void CopyCut(char* dest, std::size_t size, const char* text)
{
    if (text == nullptr)
        text = "";
    CopyCut(dest, size, text, strnlen(text, size - 1));
}

// dest = first followed by second (null as ""), when both fit in size bytes with the terminating zero;
// otherwise dest = "" and false.
inline bool JoinWhole(char* dest, std::size_t size, const char* first, const char* second = "")
{
    if (first == nullptr)
        first = "";
    if (second == nullptr)
        second = "";
    const std::size_t firstLength = std::strlen(first);
    const std::size_t secondLength = std::strlen(second);
    if (firstLength >= size || secondLength >= size - firstLength) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, first, firstLength);
    std::memcpy(dest + firstLength, second, secondLength + 1);
    return true;
}

// dest = text (null as "") when it fits in size bytes with its terminating zero; otherwise dest = "" and false.
inline bool CopyWhole(char* dest, std::size_t size, const char* text)
{
    return JoinWhole(dest, size, text);
}
