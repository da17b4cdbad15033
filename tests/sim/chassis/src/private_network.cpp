/*
 * Forwards the call and its error pointer unchanged to test_support.
 */
#include "chassis_sim/simulator.h"
#include "private_network.h"

namespace chassis_sim {

bool enter_private_network(std::string* error) { return test_support::enter_private_network(error); }

}  // namespace chassis_sim
