#pragma once

struct ca_context;

namespace ortavina {

// The short confirmation sound of window changes and bookmark selections.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void MessageBeep() = 0;
};

// The desktop's "bell" event sound through libcanberra; the toolkit's beep when that fails.
class CanberraBeeper final : public Beeper {
public:
    CanberraBeeper();
    ~CanberraBeeper() override;
    CanberraBeeper(const CanberraBeeper&) = delete;
    CanberraBeeper& operator=(const CanberraBeeper&) = delete;
    void MessageBeep() override;

private:
    ca_context* context_ = nullptr;
};

} // namespace ortavina
