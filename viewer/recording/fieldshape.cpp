#include "viewer/recording/fieldshape.h"

#include <cstdint>

#include "viewer/recording/datablock_kernels.h"

FieldShape::FieldShape(const Kernels& loops) : loops_(&loops), shape_(std::make_unique<VectorShape>()) {}
FieldShape::~FieldShape() = default;
FieldShape::FieldShape(FieldShape&&) noexcept = default;
FieldShape& FieldShape::operator=(FieldShape&&) noexcept = default;

bool FieldShape::learn(std::string_view field) {
    known_ = false;
    if (field.empty() || field.size() > fieldShapeBytes) return false;
    std::size_t lead = 0;
    while (lead < field.size() && field[lead] == ' ') ++lead;
    // The text after the blanks holds no other blank or TAB: readField's
    // text is all of it.
    for (std::size_t i = lead; i < field.size(); ++i)
        if (field[i] == ' ' || field[i] == '\t') return false;
    if (lead == field.size() || !vectorShapeOfText(field, *shape_)) return false;
    width_ = field.size();
    lead_ = lead;
    // The byte the shape lets be a blank or a digit, if any.
    flex_ = -1;
    for (std::size_t f = 0; f < width_; ++f)
        if (shape_->limit[f] == (' ' ^ '0')) flex_ = static_cast<int>(f);
    known_ = true;
    return true;
}

std::size_t FieldShape::run(const char* p, std::size_t n, std::size_t stride) const {
    if (!known_) return 0;
    std::size_t k = 0;
    if (const auto vectorRun = loops_->vectorRun) {
        // Orders above the highest: a byte ':' .. '?' where a digit may
        // be, somewhere in the run; the fields are then looked at one by one.
        std::uint32_t low = 0, high = 0;
        const std::size_t m = vectorRun(p, n, stride, *shape_, low, high);
        if (high <= shape_->highest) k = m;
    }
    // The rest (fewer than eight, or all), one by one.
    while (k < n && hasShape(p + k * stride, width_, *shape_)) ++k;
    return k;
}
