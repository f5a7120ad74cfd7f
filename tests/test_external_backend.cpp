// The external player, on each real media player, against the back-end contract.
#include "backend_contract.h"
#include "external_peers.h"

using namespace ortavina;
using namespace ortavina::test;

// Runs the whole BackendContract suite once per player, with kindName naming the instances. Each
// lambda spells out its return type so that the pointer from connectPeer converts to the back-end
// pointer BackendKind expects.
INSTANTIATE_TEST_SUITE_P(External, BackendContract,
                         ::testing::Values(BackendKind{"mpv",
                                                       []() -> std::unique_ptr<PlaybackBackend> {
                                                           auto winamp = connectPeer(mpvPeer());
                                                           // State 0 means connected. EXPECT is needed because
                                                           // ASSERT returns without a value, which a lambda
                                                           // returning a pointer cannot do; after a failure the
                                                           // back-end is still handed over.
                                                           EXPECT_EQ(winamp->WinampState(), 0);
                                                           return winamp;
                                                       }},
                                           BackendKind{"audacious",
                                                       []() -> std::unique_ptr<PlaybackBackend> {
                                                           auto winamp =
                                                               connectPeer(audaciousPeer());
                                                           EXPECT_EQ(winamp->WinampState(), 0);
                                                           return winamp;
                                                       }}),
                         kindName);
