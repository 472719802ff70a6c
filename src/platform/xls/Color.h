#pragma once
// A colour as a workbook stores it: red, green and blue, or none (automatic).
// The workbook layer's own, so that reading a workbook needs no GUI library;
// windows convert it to their colour type where they take it.
#include <cstdint>

namespace qyv::xls {

class Color {
 public:
  constexpr Color() = default;  // none
  // 0xRRGGBB; higher bits are dropped.
  static constexpr Color fromRgb(std::uint32_t rgb) {
    Color c;
    c.rgb_ = rgb & 0xFFFFFFu;
    c.valid_ = true;
    return c;
  }
  static constexpr Color fromRgb(int red, int green, int blue) {
    return fromRgb((static_cast<std::uint32_t>(red & 0xFF) << 16) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
                   static_cast<std::uint32_t>(blue & 0xFF));
  }

  constexpr bool isValid() const { return valid_; }
  constexpr std::uint32_t rgb() const { return rgb_; }  // 0xRRGGBB; 0 for none
  constexpr int red() const { return static_cast<int>((rgb_ >> 16) & 0xFF); }
  constexpr int green() const { return static_cast<int>((rgb_ >> 8) & 0xFF); }
  constexpr int blue() const { return static_cast<int>(rgb_ & 0xFF); }
  constexpr bool operator==(const Color&) const = default;

 private:
  std::uint32_t rgb_ = 0;
  bool valid_ = false;
};

}  // namespace qyv::xls
