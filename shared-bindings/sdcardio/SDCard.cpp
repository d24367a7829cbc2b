// sdcardio.SDCard: argument checks, buffer lengths and error reporting over the card
// protocol, plus the native block operations for the FAT volume code.
#include "shared-bindings/sdcardio/SDCard.h"

#include <errno.h>

#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/util/deinit.h"

static sdcardio_sdcard_obj_t *checked(ks_obj_t self_in) {
    sdcardio_sdcard_obj_t *self = (sdcardio_sdcard_obj_t *)KS_OBJ_TO_PTR(self_in);
    if (common_hal_sdcardio_sdcard_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static void check(int result) {
    if (result < 0) {
        ks_raise_OSError(-result);
    }
    if (result > 0) {
        ks_raise_OSError(EIO);
    }
}

static ks_obj_t sdcard_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_spi, ARG_cs, ARG_baudrate };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_spi, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_cs, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_baudrate, KS_ARG_INT, {.u_int = 8000000}},
    };
    ks_arg_val_t args[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed_args, args);
    busio_spi_obj_t *spi = (busio_spi_obj_t *)KS_OBJ_TO_PTR(
        ks_arg_validate_type(args[ARG_spi].u_obj, &busio_spi_type, KS_QSTR_spi));
    ks_arg_validate_int_min(args[ARG_baudrate].u_int, 1, KS_QSTR_baudrate);
    sdcardio_sdcard_obj_t *self = (sdcardio_sdcard_obj_t *)ks_obj_malloc_with_finaliser_helper(
        sizeof(sdcardio_sdcard_obj_t), &sdcardio_SDCard_type);
    self->bus = nullptr;
    bool own_cs;
    digitalio_digitalinout_obj_t *cs = digitalinout_protocol_from_pin(args[ARG_cs].u_obj, KS_QSTR_cs, false,
        !gc_alloc_possible(), &own_cs);
    self->own_cs = own_cs;
    bool bus_unavailable;
    ks_rom_error_text_t failure = common_hal_sdcardio_sdcard_construct(self, spi, cs, (int)args[ARG_baudrate].u_int,
        &bus_unavailable);
    if (bus_unavailable || failure != nullptr) {
        common_hal_digitalio_digitalinout_deinit(cs);
        self->bus = nullptr;
        self->cs = nullptr;
        if (bus_unavailable) {
            ks_raise_OSError(EAGAIN);
        }
        ks_raise_OSError_msg(failure);
    }
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t sdcard_count(ks_obj_t self_in) {
    return ks_obj_new_int_from_uint(common_hal_sdcardio_sdcard_get_blockcount(checked(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(sdcard_count_obj, sdcard_count);

static ks_obj_t sdcard_deinit(ks_obj_t self_in) {
    common_hal_sdcardio_sdcard_deinit((sdcardio_sdcard_obj_t *)KS_OBJ_TO_PTR(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sdcard_deinit_obj, sdcard_deinit);

static void get_blocks(ks_obj_t buf, ks_uint_t flags, ks_buffer_info_t *info) {
    ks_get_buffer_raise(buf, info, flags);
    if (info->len % 512 != 0) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Buffer must be a multiple of %d bytes"), 512);
    }
}

static ks_obj_t sdcard_readblocks(ks_obj_t self_in, ks_obj_t start_block, ks_obj_t buf) {
    sdcardio_sdcard_obj_t *self = checked(self_in);
    uint32_t start = (uint32_t)ks_obj_get_int(start_block);
    ks_buffer_info_t info;
    get_blocks(buf, KS_BUFFER_WRITE, &info);
    check(common_hal_sdcardio_sdcard_readblocks(self, start, (uint8_t *)info.buf, (uint32_t)(info.len / 512)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(sdcard_readblocks_obj, sdcard_readblocks);

static ks_obj_t sdcard_writeblocks(ks_obj_t self_in, ks_obj_t start_block, ks_obj_t buf) {
    sdcardio_sdcard_obj_t *self = checked(self_in);
    uint32_t start = (uint32_t)ks_obj_get_int(start_block);
    ks_buffer_info_t info;
    get_blocks(buf, KS_BUFFER_READ, &info);
    check(common_hal_sdcardio_sdcard_writeblocks(self, start, (const uint8_t *)info.buf, (uint32_t)(info.len / 512)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(sdcard_writeblocks_obj, sdcard_writeblocks);

static ks_obj_t sdcard_sync(ks_obj_t self_in) {
    check(common_hal_sdcardio_sdcard_sync(checked(self_in)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sdcard_sync_obj, sdcard_sync);

static const ks_rom_map_elem_t sdcard_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&sdcard_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&sdcard_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&sdcard_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR_readblocks), KS_ROM_PTR(&sdcard_readblocks_obj)},
    {KS_ROM_QSTR(KS_QSTR_writeblocks), KS_ROM_PTR(&sdcard_writeblocks_obj)},
    {KS_ROM_QSTR(KS_QSTR_sync), KS_ROM_PTR(&sdcard_sync_obj)},
};
static KS_DEFINE_CONST_DICT(sdcard_locals_dict, sdcard_locals_table);


ks_uint_t sdcardio_sdcard_native_readblocks(ks_obj_t self_in, uint8_t *dest, uint32_t block_num, uint32_t num_blocks) {
    sdcardio_sdcard_obj_t *self = (sdcardio_sdcard_obj_t *)KS_OBJ_TO_PTR(self_in);
    return (ks_uint_t)common_hal_sdcardio_sdcard_readblocks(self, block_num, dest, num_blocks);
}

ks_uint_t sdcardio_sdcard_native_writeblocks(ks_obj_t self_in, const uint8_t *src, uint32_t block_num,
    uint32_t num_blocks) {
    sdcardio_sdcard_obj_t *self = (sdcardio_sdcard_obj_t *)KS_OBJ_TO_PTR(self_in);
    return (ks_uint_t)common_hal_sdcardio_sdcard_writeblocks(self, block_num, src, num_blocks);
}

bool sdcardio_sdcard_native_ioctl(ks_obj_t self_in, uint32_t cmd, uint32_t arg, ks_int_t *out) {
    sdcardio_sdcard_obj_t *self = (sdcardio_sdcard_obj_t *)KS_OBJ_TO_PTR(self_in);
    switch (cmd) {
        case 2:
        case 3:
            *out = 0;
            return common_hal_sdcardio_sdcard_sync(self) == 0;
        case 4:
            *out = (ks_int_t)common_hal_sdcardio_sdcard_get_blockcount(checked(self_in));
            return true;
        case 5:
            *out = 512;
            return true;
        default:
            return false;
    }
}

// What the FAT volume code calls instead of the Python methods.
static const ks_vfs_blockdev_p_t sdcard_blockdev_p = {
    KS_QSTR_VfsFat, sdcardio_sdcard_native_readblocks, sdcardio_sdcard_native_writeblocks,
    sdcardio_sdcard_native_ioctl,
};

KS_DEFINE_CONST_OBJ_TYPE(sdcardio_SDCard_type, KS_QSTR_SDCard, KS_TYPE_FLAG_NONE, make_new, sdcard_make_new,
    protocol, &sdcard_blockdev_p, locals_dict, &sdcard_locals_dict);
