// SCSI block commands: INQUIRY, TEST UNIT READY, REQUEST SENSE, READ CAPACITY(10),
// READ FORMAT CAPACITIES, READ(10), WRITE(10), MODE SENSE(6) (with the write-protect
// bit), PREVENT ALLOW MEDIUM REMOVAL, START STOP UNIT and SYNCHRONIZE CACHE(10).
// Anything else is CHECK CONDITION with ILLEGAL REQUEST / invalid command. The disk
// status is asked before every access; a missing medium is NOT READY, a protected
// one refuses writes with DATA PROTECT, and failed transfers are MEDIUM ERRORs.
#include "scsi.h"

#include <string.h>

#include <zephyr/storage/disk_access.h>

namespace {

enum : uint8_t {
    TEST_UNIT_READY = 0x00,
    REQUEST_SENSE = 0x03,
    INQUIRY = 0x12,
    MODE_SENSE_6 = 0x1A,
    START_STOP_UNIT = 0x1B,
    PREVENT_ALLOW_MEDIUM_REMOVAL = 0x1E,
    READ_FORMAT_CAPACITIES = 0x23,
    READ_CAPACITY_10 = 0x25,
    READ_10 = 0x28,
    WRITE_10 = 0x2A,
    SYNCHRONIZE_CACHE_10 = 0x35,
};

// Additional sense codes.
constexpr uint8_t ASC_INVALID_COMMAND = 0x20, ASC_LBA_OUT_OF_RANGE = 0x21, ASC_INVALID_FIELD_IN_CDB = 0x24,
                  ASC_WRITE_PROTECTED = 0x27, ASC_MEDIUM_NOT_PRESENT = 0x3A, ASC_WRITE_ERROR = 0x0C,
                  ASC_UNRECOVERED_READ_ERROR = 0x11;

// Command blocks and replies are big-endian. Working byte by byte makes alignment and the byte
// order of the machine irrelevant.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
void put_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Fixed-width text field without a terminator: longer text is cut, a null pointer gives spaces.
// "AB" in a width of 4 becomes A, B and two spaces.
void padded(uint8_t *dst, const char *text, size_t width) {
    size_t n = text ? strlen(text) : 0;
    for (size_t i = 0; i < width; i++) dst[i] = i < n ? uint8_t(text[i]) : ' ';
}

// Leaves the reason in the LUN for a later REQUEST SENSE and cancels the data phase. Callers
// return right after it, since a following reply() would turn the plan back into one with data.
void fail(scsi_lun *lun, scsi_plan *plan, uint8_t key, uint8_t asc) {
    scsi_set_sense(lun, key, asc, 0);
    plan->failed = true;
    plan->kind = SCSI_PLAN_NONE;
}

// The allocation length is the room the host offers. A longer reply is cut without an error: 36
// bytes of INQUIRY data with an allocation of 5 send 5.
void reply(scsi_plan *plan, size_t len, size_t allocation) {
    plan->kind = SCSI_PLAN_REPLY;
    plan->reply_len = len < allocation ? len : allocation;
}

// Medium state: DISK_STATUS_* (a missing disk counts as no medium).
int medium_status(scsi_lun *lun) {
    int st = disk_access_status(lun->id->disk);
    // A negative value is an errno code, not a set of bits, and has to be replaced before callers
    // test DISK_STATUS_* flags in it.
    return st < 0 ? DISK_STATUS_NOMEDIA : st;
}

// Writes *count on success alone, so the caller's initial value survives a failure.
bool sector_count(scsi_lun *lun, uint32_t *count) {
    uint32_t n = 0;
    if (disk_access_ioctl(lun->id->disk, DISK_IOCTL_GET_SECTOR_COUNT, &n) != 0) return false;
    *count = n;
    return true;
}

// Ready for access: fails the plan with NOT READY when there is no medium.
bool ready(scsi_lun *lun, scsi_plan *plan, int *status) {
    *status = medium_status(lun);
    if (*status & (DISK_STATUS_NOMEDIA | DISK_STATUS_UNINIT)) {
        fail(lun, plan, SCSI_SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
        return false;
    }
    return true;
}

// Checks the request and fills in the plan without touching sector data. The transport moves the
// sectors afterwards with scsi_read_blocks or scsi_write_blocks.
void read_write(scsi_lun *lun, const uint8_t *cdb, scsi_plan *plan, bool write) {
    int status;
    if (!ready(lun, plan, &status)) return;
    if (write && (status & DISK_STATUS_WR_PROTECT)) {
        fail(lun, plan, SCSI_SENSE_DATA_PROTECT, ASC_WRITE_PROTECTED);
        return;
    }
    // The block count has 16 bits, so a plan covers at most 65535 * 512 = 33553920 bytes, which
    // the transport can hold in 32 bits.
    uint32_t lba = be32(cdb + 2), blocks = be16(cdb + 7), count;
    if (!sector_count(lun, &count)) {
        fail(lun, plan, SCSI_SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
        return;
    }
    // Written without lba + blocks, which could wrap. The first test keeps count - lba from going
    // below zero. On a disk of 1000 sectors, lba 996 accepts 4 blocks and refuses 5.
    if (lba > count || blocks > count - lba) {
        fail(lun, plan, SCSI_SENSE_ILLEGAL_REQUEST, ASC_LBA_OUT_OF_RANGE);
        return;
    }
    plan->lba = lba;
    plan->blocks = blocks;
    // A count of zero is a valid request that moves nothing: it passes without a data phase.
    plan->kind = blocks == 0 ? SCSI_PLAN_NONE : (write ? SCSI_PLAN_WRITE : SCSI_PLAN_READ);
}

}  // namespace

void scsi_lun_init(scsi_lun *lun, const usbd_msc_lun *id) {
    lun->id = id;
    scsi_set_sense(lun, SCSI_SENSE_NONE, 0, 0);
}

void scsi_set_sense(scsi_lun *lun, uint8_t key, uint8_t asc, uint8_t ascq) {
    lun->sense_key = key;
    lun->asc = asc;
    lun->ascq = ascq;
}

void scsi_command(scsi_lun *lun, const uint8_t *cdb, size_t cdb_len, scsi_plan *plan) {
    plan->kind = SCSI_PLAN_NONE;
    plan->failed = false;
    plan->reply_len = 0;
    plan->lba = plan->blocks = 0;
    // The cases below set just the bytes that differ from zero, so leftovers of the previous reply
    // must go first.
    memset(plan->reply, 0, sizeof plan->reply);
    // The id is null when no LUN was registered. The helpers and the block transfers use lun->id
    // without testing it, so this check comes before them.
    if (!lun->id) {
        fail(lun, plan, SCSI_SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
        return;
    }
    if (cdb_len == 0) {
        fail(lun, plan, SCSI_SENSE_ILLEGAL_REQUEST, ASC_INVALID_COMMAND);
        return;
    }
    uint8_t op = cdb[0];
    // Group 0 commands have 6-byte blocks, groups 1 and 2 ten bytes; unknown
    // commands are refused as such whatever their length.
    bool known = op == TEST_UNIT_READY || op == REQUEST_SENSE || op == INQUIRY || op == MODE_SENSE_6 ||
                 op == START_STOP_UNIT || op == PREVENT_ALLOW_MEDIUM_REMOVAL || op == READ_FORMAT_CAPACITIES ||
                 op == READ_CAPACITY_10 || op == READ_10 || op == WRITE_10 || op == SYNCHRONIZE_CACHE_10;
    // Opcode 0x1A needs 6 bytes and 0x2A needs 10. Checking here lets the cases read up to cdb[8]
    // without a length test of their own.
    size_t need = op < 0x20 ? 6 : 10;
    if (known && cdb_len < need) {
        fail(lun, plan, SCSI_SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
        return;
    }
    // Sense data describes the latest command, so a new one starts clean. REQUEST SENSE is left
    // out because it has to report what the command before it stored.
    if (op != REQUEST_SENSE) scsi_set_sense(lun, SCSI_SENSE_NONE, 0, 0);
    uint8_t *r = plan->reply;
    int status;
    switch (op) {
        case TEST_UNIT_READY: ready(lun, plan, &status); return;
        case REQUEST_SENSE:
            r[0] = 0x70;
            r[2] = lun->sense_key;
            // Counts the bytes after this one: 8 + 10 gives the 18 bytes sent.
            r[7] = 10;
            r[12] = lun->asc;
            r[13] = lun->ascq;
            reply(plan, 18, cdb[4]);
            // Sense is reported once. The reply already holds its copy, and a second REQUEST SENSE
            // in a row finds none.
            scsi_set_sense(lun, SCSI_SENSE_NONE, 0, 0);
            return;
        case INQUIRY:
            if (cdb[1] & 0x01) {  // vital product data pages are not offered
                fail(lun, plan, SCSI_SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
                return;
            }
            r[0] = 0x00;  // direct-access block device
            r[1] = 0x80;  // removable medium
            r[2] = 0x04;  // SPC-2
            r[3] = 0x02;  // response data format
            // Again the bytes that follow: 5 + 31 = 36.
            r[4] = 31;    // additional length
            padded(r + 8, lun->id->vendor, 8);
            padded(r + 16, lun->id->product, 16);
            padded(r + 32, lun->id->revision, 4);
            reply(plan, 36, be16(cdb + 3));
            return;
        case MODE_SENSE_6:
            // Does not go through ready(), so the header is returned even without a medium.
            status = medium_status(lun);
            r[0] = 3;  // mode data length: the header only, no pages
            r[2] = (status & DISK_STATUS_WR_PROTECT) ? 0x80 : 0x00;
            reply(plan, 4, cdb[4]);
            return;
        case START_STOP_UNIT:
        // Accepted without effect: the plan stays at no data and not failed.
        case PREVENT_ALLOW_MEDIUM_REMOVAL: return;
        case READ_FORMAT_CAPACITIES: {
            uint32_t count = 0;
            if (!ready(lun, plan, &status)) return;
            sector_count(lun, &count);
            // One 8-byte descriptor follows the 4-byte header, hence the 12 bytes below. Its block
            // length of 512 is stored as 0x02, 0x00 in r[10] and r[11].
            r[3] = 8;  // capacity list length
            put_be32(r + 4, count);
            r[8] = 0x02;  // formatted medium
            r[10] = SCSI_BLOCK_SIZE >> 8;
            r[11] = SCSI_BLOCK_SIZE & 0xFF;
            reply(plan, 12, be16(cdb + 7));
            return;
        }
        case READ_CAPACITY_10: {
            uint32_t count = 0;
            if (!ready(lun, plan, &status)) return;
            // An empty disk is refused too, because count - 1 would wrap to 0xFFFFFFFF.
            if (!sector_count(lun, &count) || count == 0) {
                fail(lun, plan, SCSI_SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT);
                return;
            }
            // The host expects the last address, not the number of sectors: 1000 sectors are
            // reported as 999.
            put_be32(r, count - 1);
            put_be32(r + 4, SCSI_BLOCK_SIZE);
            reply(plan, 8, 8);
            return;
        }
        case READ_10: read_write(lun, cdb, plan, false); return;
        case WRITE_10: read_write(lun, cdb, plan, true); return;
        case SYNCHRONIZE_CACHE_10:
            if (!ready(lun, plan, &status)) return;
            // The sync runs while the command is decoded, so its result is known before the
            // transport sends the status.
            if (disk_access_ioctl(lun->id->disk, DISK_IOCTL_CTRL_SYNC, nullptr) != 0)
                fail(lun, plan, SCSI_SENSE_MEDIUM_ERROR, ASC_WRITE_ERROR);
            return;
        default: fail(lun, plan, SCSI_SENSE_ILLEGAL_REQUEST, ASC_INVALID_COMMAND); return;
    }
}

// Runs after scsi_command has returned, so the sense stored here lasts until the host's next
// command and REQUEST SENSE can fetch it.
bool scsi_read_blocks(scsi_lun *lun, uint8_t *buf, uint32_t lba, uint32_t count) {
    if (disk_access_read(lun->id->disk, buf, lba, count) == 0) return true;
    scsi_set_sense(lun, SCSI_SENSE_MEDIUM_ERROR, ASC_UNRECOVERED_READ_ERROR, 0);
    return false;
}

bool scsi_write_blocks(scsi_lun *lun, const uint8_t *buf, uint32_t lba, uint32_t count) {
    if (disk_access_write(lun->id->disk, buf, lba, count) == 0) return true;
    scsi_set_sense(lun, SCSI_SENSE_MEDIUM_ERROR, ASC_WRITE_ERROR, 0);
    return false;
}
