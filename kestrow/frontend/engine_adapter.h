// The page's view of an engine: the page's fields (a PageView, IMtkEngine or IQualcommEngine) go into the
// engine before each call, and what the engine found comes back into them after it.
#pragma once

#include <utility>

namespace corv::kestrow {

template <class PageView, class Engine>
class EngineAdapter : public PageView {
protected:
    // Runs f against the engine between the copy in and the copy out, and returns what f returns.
    template <class F>
    auto Call(F f)
    {
        In();
        auto result = f();
        Out();
        return result;
    }
    virtual void In() = 0;
    virtual void Out() = 0;

    Engine m_engine;
};

}  // namespace corv::kestrow
