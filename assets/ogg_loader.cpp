/*
 * Decodes an Ogg Vorbis file held in memory into one 16-bit Allegro sample. loadOggFile has the
 * pages checked first, then lets libvorbisfile pull the bytes through callbacks over a Bytes,
 * while decodeAll gathers the decoded samples in a Sound. The Bytes must outlive the stream that
 * reads from it. The Sound owns the memory until al_create_sample succeeds and takes it over, so
 * each earlier return frees it.
 */
#include "assets/ogg_loader.h"

#include "assets/file_bytes.h"
#include "assets/ogg_pages.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The file's bytes, read whole before decoding: the music is a few hundred
// kilobytes, and its pages are looked over first (assets/ogg_pages.h).
struct Bytes {
    std::vector<unsigned char> data;
    // Stays between 0 and data.size(): readFrom relies on this, since its unsigned subtraction
    // would otherwise wrap.
    std::size_t at = 0;
};

// Works like fread: it hands over whole items only and returns their number, so 10 bytes left with
// a size of 4 give 2 items.
std::size_t readFrom(void* into, std::size_t size, std::size_t count, void* source) {
    Bytes& b = *static_cast<Bytes*>(source);
    if (size == 0)
        return 0;
    const std::size_t items = std::min(count, (b.data.size() - b.at) / size);
    std::memcpy(into, b.data.data() + b.at, items * size);
    b.at += items * size;
    return items;
}

int seekIn(void* source, ogg_int64_t offset, int whence) {
    Bytes& b = *static_cast<Bytes*>(source);
    // SEEK_SET, the remaining case, counts from 0.
    const ogg_int64_t from = whence == SEEK_CUR ? ogg_int64_t(b.at) : whence == SEEK_END ? ogg_int64_t(b.data.size()) : 0;
    // Compares without adding first, so a huge offset cannot overflow. With 100 bytes and a
    // position of 40, SEEK_CUR accepts 60, which is the end, and refuses 61, leaving the position
    // unchanged.
    if (offset < -from || offset > ogg_int64_t(b.data.size()) - from)
        return -1;
    b.at = std::size_t(from + offset);
    return 0;
}

long tellIn(void* source) { return static_cast<long>(static_cast<Bytes*>(source)->at); }

// With no close callback, ov_clear leaves the source alone; the Bytes belongs to loadOggFile.
const ov_callbacks bytesCallbacks = {readFrom, seekIn, nullptr, tellIn};

#ifdef ALLEGRO_BIG_ENDIAN
constexpr int bigEndian = 1;
#else
constexpr int bigEndian = 0;
#endif

// The decoded sound, in memory that al_create_sample can take over: sized
// at first for the length the stream claims (within the limit), grown only
// where it holds more.
struct Sound {
    char* pcm = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    int channels = 0;
    long rate = 0;

    Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound() { al_free(pcm); }

    std::size_t frameBytes() const { return std::size_t(2 * channels); }

    bool reserve(std::size_t bytes) {
        if (bytes <= capacity)
            return true;
        if (bytes > oggSoundLimit)
            return false;
        // A failed al_realloc leaves the old block valid, so pcm is overwritten only on success
        // and the destructor can still free it.
        void* grown = al_realloc(pcm, bytes);
        if (!grown)
            return false;
        pcm = static_cast<char*>(grown);
        capacity = bytes;
        return true;
    }

    bool append(const char* part, std::size_t bytes) {
        if (size + bytes > capacity && !reserve(std::min(oggSoundLimit, std::max(size + bytes, capacity * 2))))
            return false;
        std::memcpy(pcm + size, part, bytes);
        size += bytes;
        return true;
    }

    char* release() {
        char* taken = pcm;
        pcm = nullptr;
        return taken;
    }
};

// Every sample of the stream, all of one format; false for a stream the
// decoder gives up on or finds a hole in, a format that changes or a sound
// over the limit.
bool decodeAll(OggVorbis_File& stream, Sound& sound) {
    const vorbis_info* info = ov_info(&stream, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0)
        return false;
    sound.channels = info->channels;
    sound.rate = info->rate;
    const ogg_int64_t claimed = ov_pcm_total(&stream, -1);
    // Dividing the limit avoids overflow in the product: in stereo a frame is 4 bytes, so up to
    // 16777216 frames are reserved ahead. The claim is only a hint, so a failed reservation is
    // ignored here.
    if (claimed > 0 && std::uint64_t(claimed) <= oggSoundLimit / sound.frameBytes())
        sound.reserve(std::size_t(claimed) * sound.frameBytes());
    char part[4096];
    for (;;) {
        int section = 0;
        // Asks for signed 16-bit samples in the machine's byte order; the result is a count of
        // bytes, 0 at the end and negative on an error or hole.
        const long got = ov_read(&stream, part, sizeof part, bigEndian, 2, 1, &section);
        if (got == 0)
            return true;
        if (got < 0)
            return false;
        const vorbis_info* now = ov_info(&stream, section);
        if (!now || now->channels != sound.channels || now->rate != sound.rate ||
            !sound.append(part, std::size_t(got)))
            return false;
    }
}

}  // namespace

ALLEGRO_SAMPLE* loadOggFile(ALLEGRO_FILE* file) {
    if (!file)
        return nullptr;
    Bytes bytes{fileBytes(file, oggFileLimit)};
    OggVorbis_File stream;
    // The page check must come first, and it also turns away the empty vector of a failed read. A
    // failed open needs no ov_clear, as libvorbisfile cleans up after itself.
    if (!oggPagesWhole(bytes.data.data(), bytes.data.size()) ||
        ov_open_callbacks(&bytes, &stream, nullptr, 0, bytesCallbacks) < 0)
        return nullptr;
    Sound sound;
    const bool whole = decodeAll(stream, sound);
    ov_clear(&stream);
    // Less than one frame leaves nothing to play, and pcm may still be null.
    if (!whole || sound.size < sound.frameBytes())
        return nullptr;
    // The length counts frames, not bytes: 176400 bytes of stereo make 44100. The final true lets
    // Allegro free the buffer with the sample.
    ALLEGRO_SAMPLE* sample = al_create_sample(sound.pcm, static_cast<unsigned>(sound.size / sound.frameBytes()),
                                              static_cast<unsigned>(sound.rate), ALLEGRO_AUDIO_DEPTH_INT16,
                                              sound.channels == 1 ? ALLEGRO_CHANNEL_CONF_1 : ALLEGRO_CHANNEL_CONF_2, true);
    // Only a created sample owns the buffer; otherwise Sound's destructor must still free it.
    if (sample)
        sound.release();
    return sample;
}

ALLEGRO_SAMPLE* loadOgg(const char* filename) {
    ALLEGRO_FILE* file = al_fopen(filename, "rb");
    if (!file)
        return nullptr;
    ALLEGRO_SAMPLE* sample = loadOggFile(file);
    al_fclose(file);
    return sample;
}

bool useOggLoader() {
    return al_register_sample_loader(".ogg", loadOgg) && al_register_sample_loader_f(".ogg", loadOggFile);
}
