/*
 * Reads a parameter spec's option as a range, explains it in a sentence and words why a value lies
 * outside that range. range_of and hint_meaning both parse through number_in, so a bound that is
 * no usable number is no bound to either. Nothing here changes a value.
 */
#include "core/parameter_hints.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/text.h"

namespace qel_host {

namespace {

// The whole text must be one finite number: "0.5x" leaves a rest, "1e60" sets ERANGE and "inf" is
// not finite, so all three give nothing. errno is cleared first because strtof does not reset it
// on success.
std::optional<float> number_in(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

hint_range range_of(const std::optional<spec_option>& option) {
    hint_range range;
    if (!option) return range;
    if (option->key == "min") range.min = number_in(option->value);
    if (option->key == "max") range.max = number_in(option->value);
    return range;
}

std::string hint_meaning(const spec_option& option) {
    const std::optional<float> v = number_in(option.value);
    if (option.key == "min" && v)
        return "a host offers values from " + float_text(*v) + " up; a lower value is used as it is, with a warning";
    if (option.key == "max" && v)
        return "a host offers values up to " + float_text(*v) + "; a higher value is used as it is, with a warning";
    if (option.key == "smooth" && option.value == "-1")
        return "changes reach the module at once: a host that eases a control toward a new setting does not for "
               "this input";
    if (option.key == "smooth")
        return "how a host may ease changes of this input toward a new setting; this host sets values at once";
    return "a hint this host does not know; shown, otherwise ignored";
}

// Both bounds belong to the range: with max=10, the value 10 gives "" and 12 is reported as above
// 10.
std::string out_of_range(float value, const hint_range& range) {
    if (range.min && value < *range.min)
        return float_text(value) + " is below " + float_text(*range.min) + ", the lowest value the module offers";
    if (range.max && value > *range.max)
        return float_text(value) + " is above " + float_text(*range.max) + ", the highest value the module offers";
    return "";
}

}  // namespace qel_host
