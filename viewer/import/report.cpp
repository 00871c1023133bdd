/*
 * Writes pieces of text to a string or a C stream, and reads such text back word by word. Numbers
 * and texts alike end in the one operator that takes a string_view, which picks the target. The
 * reader moves one position through a text it does not own; once a read has failed the position no
 * longer counts, since the failed mark turns later reads away.
 */
#include "viewer/import/report.h"

#include <charconv>

Report& Report::operator<<(std::string_view piece) {
    if (text_ != nullptr) text_->append(piece);
    else if (file_ != nullptr && !piece.empty()) std::fwrite(piece.data(), 1, piece.size(), file_);
    return *this;
}

Report& Report::number(long long value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room; it writes no end mark, hence the length taken from its end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

Report& Report::number(unsigned long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

void Report::flush() {
    if (file_ != nullptr) std::fflush(file_);
}

namespace {

// The blanks an input stream skips before a word or a number.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void WordReader::skipSpace() {
    while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
}

bool WordReader::word(std::string& out) {
    if (!ok_) return false;
    skipSpace();
    const std::size_t from = at_;
    while (at_ < text_.size() && !isSpace(text_[at_])) ++at_;
    if (at_ == from) return fail();
    out.assign(text_.substr(from, at_ - from));
    return true;
}

bool WordReader::signedNumber(long long& value, long long least, long long most) {
    if (!ok_) return false;
    skipSpace();
    const char* first = text_.data() + at_;
    const char* last = text_.data() + text_.size();
    if (first != last && *first == '+') ++first;  // as a stream takes it
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || value < least || value > most) return fail();
    at_ = static_cast<std::size_t>(end - text_.data());
    return true;
}

bool WordReader::unsignedNumber(unsigned long long& value, unsigned long long most) {
    if (!ok_) return false;
    skipSpace();
    const char* first = text_.data() + at_;
    const char* last = text_.data() + text_.size();
    if (first != last && *first == '+') ++first;
    // from_chars takes no minus sign for an unsigned type, so "-1" fails instead of wrapping to a
    // large value.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || value > most) return fail();
    at_ = static_cast<std::size_t>(end - text_.data());
    return true;
}

int WordReader::get() {
    if (!ok_ || at_ >= text_.size()) {
        ok_ = false;
        return -1;
    }
    // Through unsigned char a byte FFh comes back as 255 and not as the -1 that stands for the
    // end.
    return static_cast<unsigned char>(text_[at_++]);
}

bool WordReader::read(std::size_t n, std::string& out) {
    // Written as a subtraction because at_ + n could wrap for a huge n; at_ never passes the size.
    if (!ok_ || text_.size() - at_ < n) return fail();
    out.assign(text_.substr(at_, n));
    at_ += n;
    return true;
}

bool WordReader::line(std::string& out) {
    if (!ok_ || at_ >= text_.size()) return fail();
    const std::size_t end = text_.find('\n', at_);
    out.assign(text_.substr(at_, (end == std::string_view::npos ? text_.size() : end) - at_));
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    return true;
}
