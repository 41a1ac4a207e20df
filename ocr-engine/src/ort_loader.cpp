/*
 * Takes the API base from the runtime the program is linked against.
 */
#include "ort_api.hpp"

namespace zorvek {

const OrtApiBase* load_ort_api_base() { return OrtGetApiBase(); }

}  // namespace zorvek
