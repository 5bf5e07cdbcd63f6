// Boost.Process v2 is compiled once, here, for the whole build.
#include <boost/process/v2/src.hpp>
