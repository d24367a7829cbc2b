// SCSI block commands of one mass-storage logical unit over a disk-access disk:
// each command block becomes a plan for the transport (a reply buffer, a stream of
// disk sectors to send or to receive, or nothing) plus the sense data that REQUEST
// SENSE later reports. Pure logic without the USB framing, so it can be tested and
// fuzzed on its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <zephyr/usb/class/usbd_msc.h>

#define SCSI_BLOCK_SIZE 512

enum scsi_sense_key {
    SCSI_SENSE_NONE = 0x00,
    SCSI_SENSE_NOT_READY = 0x02,
    SCSI_SENSE_MEDIUM_ERROR = 0x03,
    SCSI_SENSE_ILLEGAL_REQUEST = 0x05,
    SCSI_SENSE_UNIT_ATTENTION = 0x06,
    SCSI_SENSE_DATA_PROTECT = 0x07,
};

struct scsi_lun {
    const struct usbd_msc_lun *id;
    uint8_t sense_key, asc, ascq;
};

enum scsi_plan_kind {
    SCSI_PLAN_NONE,      // no data phase
    SCSI_PLAN_REPLY,     // send reply[0..reply_len)
    SCSI_PLAN_READ,      // send `blocks` sectors from `lba`
    SCSI_PLAN_WRITE,     // receive `blocks` sectors to `lba`
};

struct scsi_plan {
    enum scsi_plan_kind kind;
    bool failed;  // CHECK CONDITION (the sense is in the LUN)
    uint8_t reply[64];
    size_t reply_len;
    uint32_t lba, blocks;
};

void scsi_lun_init(struct scsi_lun *lun, const struct usbd_msc_lun *id);
void scsi_set_sense(struct scsi_lun *lun, uint8_t key, uint8_t asc, uint8_t ascq);
// Decodes and runs one command block (everything but the data transfer itself).
void scsi_command(struct scsi_lun *lun, const uint8_t *cdb, size_t cdb_len, struct scsi_plan *plan);
// Data transfer of READ(10)/WRITE(10) plans; false on a disk error (the sense is set).
bool scsi_read_blocks(struct scsi_lun *lun, uint8_t *buf, uint32_t lba, uint32_t count);
bool scsi_write_blocks(struct scsi_lun *lun, const uint8_t *buf, uint32_t lba, uint32_t count);
