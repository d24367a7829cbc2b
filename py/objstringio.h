// In-memory text and byte streams (io.StringIO, io.BytesIO).
#pragma once

#include "py/obj.h"

typedef struct _ks_obj_stringio_t {
    ks_obj_base_t base;
    vstr_t *vstr;       // null once closed
    ks_uint_t pos;
    ks_obj_t ref_obj;   // the str/bytes read in place until the first write
} ks_obj_stringio_t;
