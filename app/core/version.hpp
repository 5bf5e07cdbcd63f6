/*
 * Defines the agent's version string as a single inline constant.
 */
#pragma once

namespace tessaran {

inline constexpr const char* kAgentVersion = "2.7.26";

}  // namespace tessaran
