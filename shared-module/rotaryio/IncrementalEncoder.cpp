// The portable quadrature decoder: every valid transition of the two lines moves the
// sub-count by one; a whole step (divisor transitions) moves the position.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

static const int8_t transitions[16] = {0, -1, +1, 0, +1, 0, 0, -1, -1, 0, 0, +1, 0, +1, -1, 0};

void shared_module_softencoder_state_update(rotaryio_incrementalencoder_obj_t *self, uint8_t new_state) {
    new_state &= 3;
    int8_t step = transitions[self->state * 4 + new_state];
    self->state = new_state;
    if (step == 0) {
        return;  // no change, or an invalid double change
    }
    self->sub_count += step;
    if (self->sub_count >= self->divisor) {
        self->position = self->position + 1;
        self->sub_count = 0;
    } else if (self->sub_count <= -self->divisor) {
        self->position = self->position - 1;
        self->sub_count = 0;
    }
}
