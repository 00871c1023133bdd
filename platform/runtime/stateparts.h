// State kept in records, each in the file that changes it, and made parts
// of one whole (the machine's, the viewer's): the whole is given its
// start-up values at once, or set aside while another runs in its place
// and put back afterwards.
#pragma once
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// For the machine's and the viewer's state, which each keep one.
class StateParts {
public:
    // Each record's start-up value is the value it holds when it is added
    // (its definition's: a part is added right after it is defined); one
    // that cannot be copied, such as an open file, starts as Record{}.
    template <class... Records>
    void add(Records&... records) {
        (addOne(records), ...);
    }
    // A part that is put back by a reset of its own (a folder held open is
    // closed): set aside, it is only reset.
    void addReset(std::function<void()> reset) { parts_.push_back({std::move(reset), nullptr, nullptr}); }

    void reset() const {
        for (const Part& p : parts_) p.reset();
    }

    // Every part's value moved out and its start-up value put in; putBack
    // gives them their values again.
    using Aside = std::vector<std::shared_ptr<void>>;
    Aside setAside() const {
        Aside aside;
        for (const Part& p : parts_) aside.push_back(p.takeOut ? p.takeOut() : (p.reset(), nullptr));
        return aside;
    }
    void putBack(Aside& aside) const {
        for (std::size_t i = 0; i < parts_.size() && i < aside.size(); ++i)
            if (parts_[i].putBack) parts_[i].putBack(aside[i].get());
        aside.clear();
    }

private:
    struct Part {
        std::function<void()> reset;
        std::function<std::shared_ptr<void>()> takeOut;
        std::function<void(void*)> putBack;
    };

    template <class Record>
    void addOne(Record& record) {
        constexpr bool copied = std::is_copy_constructible_v<Record>;
        std::shared_ptr<const Record> start;  // one copy, however often it is put back
        if constexpr (copied) start = std::make_shared<const Record>(record);
        auto reset = [&record, start] {
            if constexpr (copied)
                record = *start;
            else
                record = Record{};
        };
        auto takeOut = [&record, reset] {
            auto kept = std::make_shared<Record>(std::move(record));
            reset();
            return std::shared_ptr<void>(kept);
        };
        auto putBack = [&record](void* kept) { record = std::move(*static_cast<Record*>(kept)); };
        parts_.push_back({std::move(reset), std::move(takeOut), std::move(putBack)});
    }

    std::vector<Part> parts_;
};
