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
    // A value set aside: the record's own type behind it.
    using Kept = std::unique_ptr<void, void (*)(void*)>;
    using Aside = std::vector<Kept>;

    // Each record's start-up value is the value it holds when it is added
    // (its definition's: a part is added right after it is defined); one
    // that cannot be copied, such as an open file, starts as Record{}.
    template <class... Records>
    void add(Records&... records) {
        (addOne(records), ...);
    }
    // A part that is put back by a reset of its own (a folder held open is
    // closed): set aside, it is only reset.
    void addReset(std::function<void()> reset) {
        Part p;
        p.ownReset = std::move(reset);
        parts_.push_back(std::move(p));
    }

    void reset() const {
        for (const Part& p : parts_) p.resetNow();
    }

    // Every part's value moved out and its start-up value put in; putBack
    // gives them their values again.
    Aside setAside() const {
        Aside aside;
        for (const Part& p : parts_) {
            if (p.takeOut != nullptr) {
                aside.push_back(p.takeOut(p.record, p.start.get()));
            } else {
                p.resetNow();
                aside.push_back(Kept(nullptr, &dropNothing));
            }
        }
        return aside;
    }
    void putBack(Aside& aside) const {
        for (std::size_t i = 0; i < parts_.size() && i < aside.size(); ++i)
            if (parts_[i].putBack != nullptr && aside[i]) parts_[i].putBack(parts_[i].record, aside[i].get());
        aside.clear();
    }

private:
    static void dropNothing(void*) {}

    // The operations on one type of record, one function each: a part is
    // its record's address and these, so that every type costs the program
    // a few small functions.
    template <class Record>
    struct Operations {
        static constexpr bool copied = std::is_copy_constructible_v<Record>;
        static void drop(void* value) { std::unique_ptr<Record>(static_cast<Record*>(value)); }
        static void reset(void* record, const void* start) {
            if constexpr (copied)
                *static_cast<Record*>(record) = *static_cast<const Record*>(start);
            else
                *static_cast<Record*>(record) = Record{};
        }
        static Kept takeOut(void* record, const void* start) {
            Kept kept(std::make_unique<Record>(std::move(*static_cast<Record*>(record))).release(), &drop);
            reset(record, start);
            return kept;
        }
        static void putBack(void* record, void* kept) {
            *static_cast<Record*>(record) = std::move(*static_cast<Record*>(kept));
        }
    };

    struct Part {
        void* record = nullptr;
        Kept start{nullptr, &dropNothing};  // one copy, however often it is put back
        void (*reset)(void* record, const void* start) = nullptr;
        Kept (*takeOut)(void* record, const void* start) = nullptr;
        void (*putBack)(void* record, void* kept) = nullptr;
        std::function<void()> ownReset;

        void resetNow() const {
            if (reset != nullptr) reset(record, start.get());
            else if (ownReset) ownReset();
        }
    };

    template <class Record>
    void addOne(Record& record) {
        using Ops = Operations<Record>;
        Part p;
        p.record = &record;
        if constexpr (Ops::copied) p.start = Kept(std::make_unique<Record>(record).release(), &Ops::drop);
        p.reset = &Ops::reset;
        p.takeOut = &Ops::takeOut;
        p.putBack = &Ops::putBack;
        parts_.push_back(std::move(p));
    }

    std::vector<Part> parts_;
};
