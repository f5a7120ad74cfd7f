// The built-in player (libmpv) against the back-end contract.
#include "backend_contract.h"
#include "support.h"

using namespace ortavina::test;

INSTANTIATE_TEST_SUITE_P(Builtin, BackendContract,
                         ::testing::Values(BackendKind{"builtin", [] { return makeMpv(); }}),
                         kindName);
