// One contract for every playback back-end; each realisation instantiates it in its own file:
//   INSTANTIATE_TEST_SUITE_P(Name, BackendContract, ::testing::Values(BackendKind{...}), kindName);
#pragma once

#include "platform/backend.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace ortavina::test {

struct BackendKind {
    const char* name;
    std::function<std::unique_ptr<PlaybackBackend>()> make;
};

inline void PrintTo(const BackendKind& kind, std::ostream* out) {
    *out << kind.name;
}

inline std::string kindName(const ::testing::TestParamInfo<BackendKind>& info) {
    return info.param.name;
}

class BackendContract : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override;
    // Lets the real engine run for a while.
    static void run(int ms);
    void expectNoDevice(const std::function<void()>& op);

    QTemporaryDir dir;
    QString tone;   // about one second
    QString longer; // several seconds
    std::unique_ptr<PlaybackBackend> backend;
};

} // namespace ortavina::test
