// The music archive MUSIC.FLX: the table reader in both arrangements, then every song
// and transition piece decoded on demand.
#include "FuzzTarget.h"
#include "core/audio/MusicLibrary.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    for (const MusicArrangement arrangement : allMusicArrangements) {
        fuzz::expectOnly<FormatError>([&] {
            MusicLibrary library(Bytes(data, data + size), arrangement);
            fuzz::check(library.songs.size() == size_t(MusicLibrary::songCount), "49 songs");
            for (int64_t s = 0; s < MusicLibrary::songCount; ++s) {
                fuzz::expectOnly<FormatError>([&] { (void)library.song(s); });
            }
            for (size_t n = 1; n <= library.transitions.size(); ++n) {
                fuzz::expectOnly<FormatError>([&] { (void)library.transition(int64_t(n)); });
            }
        });
    }
    return 0;
}
