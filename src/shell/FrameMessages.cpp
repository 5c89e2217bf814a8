/*
 * Keeps a list of handlers for each message number; empty handlers are dropped on entry, so
 * dispatch can call each stored one unchecked.
 */
#include "shell/FrameMessages.h"

namespace kst {

void FrameMessageTable::On(uint32_t msg, Handler handler)
{
    if (handler) {
        handlers_[msg].push_back(std::move(handler));
    }
}

bool FrameMessageTable::Dispatch(const platform::PostedMessage& m) const
{
    const auto it = handlers_.find(m.msg);
    if (it == handlers_.end()) {
        return false;
    }
    for (const Handler& h : it->second) {
        h(m);
    }
    return true;
}

} // namespace kst
