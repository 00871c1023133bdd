// A column's plain numbers of one layout, told apart eight records at a
// time by the kernel set's vector loop (the block reader's, kernels.h): what
// the CSV takes the texts of most fields with, without reading each.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>

struct VectorShape;
struct Kernels;

// The bytes of a field the vector loop looks at: a field of a layout is at
// most this wide.
constexpr std::size_t fieldShapeBytes = 16;

// fieldshape.cpp: for data out (the CSV).
class FieldShape {
public:
    // With the loops of a kernel set (kernels.h), taken by the caller.
    explicit FieldShape(const Kernels& loops);
    ~FieldShape();
    FieldShape(FieldShape&&) noexcept;
    FieldShape& operator=(FieldShape&&) noexcept;

    // Learns the layout of a column text (1 .. 16 bytes) that is a plain
    // number: blanks, an optional sign, digits with at most one point, its
    // last byte a digit or the point; false, and nothing known, for any other.
    bool learn(std::string_view field);
    bool known() const { return known_; }
    // Of the n fields at p, p + stride, ... (16 bytes readable at each), how
    // many from the first have the layout: eight at a time where the kernel
    // set has a vector loop, the rest one by one.
    std::size_t run(const char* p, std::size_t n, std::size_t stride) const;
    // The text of a field that has the layout, blanks taken off, as
    // readField gives it: where it starts (its length is the rest of the
    // field).
    std::size_t textStart(const char* p) const { return flex_ >= 0 && p[flex_] != ' ' ? flex_ : lead_; }
    std::size_t width() const { return width_; }
    // The blanks in front of the text learnt, and the blank before its
    // first digit that may hold one (-1: none).
    std::size_t lead() const { return lead_; }
    int flex() const { return flex_; }

private:
    const Kernels* loops_;
    std::unique_ptr<VectorShape> shape_;
    bool known_ = false;
    std::size_t width_ = 0;
    std::size_t lead_ = 0;  // the blanks in front of the text learnt
    int flex_ = -1;         // the blank before the first digit, which may hold one
};
