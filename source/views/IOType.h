#pragma once

#include <cstdint>

namespace brisquel
{

/** The side of the processor that a level meter reads. */
enum class IOType : std::int32_t
{
    Input = 0,
    Output = 1
};

} // namespace brisquel
