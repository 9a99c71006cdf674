#include "assets/ogg_pages.h"

#include <ogg/ogg.h>

#include <cstring>

bool oggPagesWhole(const unsigned char* bytes, std::size_t size) {
    if (size == 0 || size > std::size_t(0x7fffffff))
        return false;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(size));
    bool whole = buffer != nullptr;
    if (whole) {
        std::memcpy(buffer, bytes, size);
        ogg_sync_wrote(&sync, long(size));
    }
    long pages = 0;
    bool ended = false;
    int serial = 0;
    ogg_page page;
    for (int got; whole && (got = ogg_sync_pageout(&sync, &page)) != 0;) {
        // Bytes skipped: a page whose checksum is wrong, or no page at all.
        if (got < 0) {
            whole = false;
            break;
        }
        if (pages == 0)
            serial = ogg_page_serialno(&page);
        // libvorbisfile (1.3.7), looking for where the streams of a file with
        // several end, loses memory when one of them is damaged: a second
        // stream is refused with the rest.
        whole = !ended && ogg_page_serialno(&page) == serial && (ogg_page_bos(&page) != 0) == (pages == 0) &&
                ogg_page_pageno(&page) == pages;
        ended = ogg_page_eos(&page) != 0;
        ++pages;
    }
    // What follows the last whole page is a page cut short or stray bytes.
    whole = whole && ended && sync.fill == sync.returned;
    ogg_sync_clear(&sync);
    return whole;
}
