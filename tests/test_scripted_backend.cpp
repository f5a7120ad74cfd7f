// The scripted back-end that the window tests use keeps the same contract as the real ones.
#include "backend_contract.h"
#include "scriptedbackend.h"

using namespace ortavina::test;

INSTANTIATE_TEST_SUITE_P(Scripted, BackendContract,
                         ::testing::Values(BackendKind{
                             "scripted", [] { return std::make_unique<ScriptedBackend>(); }}),
                         kindName);
