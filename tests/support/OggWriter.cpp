/*
 * Feeds generated samples through the Vorbis encoder and writes the resulting Ogg pages to a file.
 * Samples go in by chunks, the encoder hands back blocks, blocks become packets, and write_pages
 * stores each page as the stream completes it. The three header packets must go first, and a final
 * empty chunk makes the encoder release what it still holds. One flag, ok, carries any failure
 * past the remaining work to the cleanup.
 */
#include "OggWriter.h"

#include <algorithm>
#include <cstdio>

#include <vorbis/vorbisenc.h>

namespace {

// With flush set, forces out a partly filled page too; without it, takes only pages that the
// stream considers full. Having no page ready counts as success.
bool write_pages(FILE* out, ogg_stream_state& os, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        if (std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out) != static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out) != static_cast<size_t>(page.body_len))
            return false;
    }
    return true;
}

} // namespace

bool write_ogg(const std::string& path, int rate, int channels, int64_t frames,
               const std::function<float(int64_t, int)>& sample, float quality)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;

    vorbis_info vi;
    vorbis_info_init(&vi);
    // On failure the encoder state is never set up, so the block below, with its matching clears,
    // is skipped as a whole.
    bool ok = vorbis_encode_init_vbr(&vi, channels, rate, quality) == 0;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    if (ok) {
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_stream_init(&os, 12345);   // a fixed serial keeps the bytes reproducible
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comments);
        ogg_stream_packetin(&os, &codebooks);
        // Flushing here ends the header pages, because Vorbis audio must begin on a fresh page.
        ok = write_pages(out, os, true);

        const int chunk = 4096;
        for (int64_t start = 0; ok; start += chunk) {
            // For 132300 frames this gives 32 chunks of 4096, one of 1228, then 0, which ends the
            // loop after the encoder is drained.
            int n = static_cast<int>(std::clamp<int64_t>(frames - start, 0, chunk));
            if (n > 0) {
                float** buffer = vorbis_analysis_buffer(&vd, n);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer[c][i] = sample(start + i, c);
            }
            vorbis_analysis_wrote(&vd, n);   // 0 marks the end of the stream
            while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                ogg_packet packet;
                while (ok && vorbis_bitrate_flushpacket(&vd, &packet)) {
                    ogg_stream_packetin(&os, &packet);
                    ok = write_pages(out, os, false);
                }
            }
            if (n == 0)
                break;
        }
        ok = ok && write_pages(out, os, true);
        ogg_stream_clear(&os);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // fclose comes first so that the file is closed even after a failure, and its result counts
    // because buffered bytes may be written only then.
    return std::fclose(out) == 0 && ok;
}
