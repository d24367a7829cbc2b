// Mass-storage class instance msc_0: bulk-only transport. A command block wrapper
// (31 bytes) on bulk OUT starts a command; its data phase streams sectors between
// the endpoints and the disk in chunks; a 13-byte status wrapper on bulk IN ends
// it. Disagreements between what the host announced and what the command needs are
// resolved as the transport's thirteen cases say: short data with a residue,
// stalls, or phase errors. A wrapper that is not valid stalls both endpoints until
// the host's Bulk-Only Mass Storage Reset.
#include <errno.h>
#include <string.h>

#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_msc.h>

#include "scsi.h"
#include "vx/usb_udc.h"

namespace {

constexpr uint32_t CBW_SIGNATURE = 0x43425355, CSW_SIGNATURE = 0x53425355;
constexpr uint8_t CSW_PASSED = 0, CSW_FAILED = 1, CSW_PHASE_ERROR = 2;
constexpr uint8_t REQ_GET_MAX_LUN = 0xFE, REQ_BULK_ONLY_RESET = 0xFF;
constexpr uint32_t CHUNK_BLOCKS = 128;  // 64 KiB per disk access

enum class phase { command, data_in, data_out, status, needs_reset };

struct msc {
    usbd_class_node node;
    usbd_msc_lun *luns;
    scsi_lun lun;
    phase state;
    // The command being served.
    uint32_t tag, host_length;
    bool host_in;
    scsi_plan plan;
    uint8_t csw_status;
    uint32_t residue;
    // Data phase progress.
    uint32_t done;        // bytes moved in the data phase
    uint32_t device_len;  // bytes the device means to move
    bool stall_in_after_data;
    bool disk_error;
    uint8_t csw[13];
    uint8_t buffer[CHUNK_BLOCKS * SCSI_BLOCK_SIZE];
    uint32_t buffered;  // OUT: bytes collected in buffer
    bool unsynced;      // sectors were written since the host's last sync
};

msc instance;

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put_le32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint8_t in_ep(msc *m) { return uint8_t(0x80 | m->node.first_ep); }
uint8_t out_ep(msc *m) { return m->node.first_ep; }

void to_status(msc *m, uint8_t status) {
    m->csw_status = status;
    m->residue = m->host_length > m->done ? m->host_length - m->done : 0;
    put_le32(m->csw, CSW_SIGNATURE);
    put_le32(m->csw + 4, m->tag);
    put_le32(m->csw + 8, m->residue);
    m->csw[12] = status;
    m->state = phase::status;
}

uint8_t command_status(msc *m) { return (m->plan.failed || m->disk_error) ? CSW_FAILED : CSW_PASSED; }

void stall_both(msc *m) {
    m->state = phase::needs_reset;
    vx_udc_ep_set_halt(in_ep(m));
    vx_udc_ep_set_halt(out_ep(m));
}

void start_command(msc *m, const uint8_t *cbw, size_t len) {
    if (len != 31 || le32(cbw) != CBW_SIGNATURE || (cbw[13] & 0x0F) != 0 || cbw[14] == 0 || cbw[14] > 16) {
        stall_both(m);
        return;
    }
    m->tag = le32(cbw + 4);
    m->host_length = le32(cbw + 8);
    m->host_in = (cbw[12] & 0x80) != 0;
    m->done = 0;
    m->buffered = 0;
    m->disk_error = false;
    m->stall_in_after_data = false;
    scsi_command(&m->lun, cbw + 15, cbw[14], &m->plan);
    if (cbw[15] == 0x35) m->unsynced = false;
    const scsi_plan &p = m->plan;
    bool dev_in = p.kind == SCSI_PLAN_REPLY || p.kind == SCSI_PLAN_READ;
    bool dev_out = p.kind == SCSI_PLAN_WRITE;
    m->device_len = p.kind == SCSI_PLAN_REPLY ? uint32_t(p.reply_len) : p.blocks * SCSI_BLOCK_SIZE;
    if (m->host_length == 0) {
        // Hn: the device may not move data (cases 1-3).
        to_status(m, (dev_in || dev_out) && m->device_len ? CSW_PHASE_ERROR : command_status(m));
        return;
    }
    if (m->host_in) {
        if (dev_out) {  // Hi <> Do (case 10)
            vx_udc_ep_set_halt(in_ep(m));
            to_status(m, CSW_PHASE_ERROR);
            return;
        }
        if (!dev_in || m->device_len == 0) {  // Hi > Dn (case 4): stall, then the status
            vx_udc_ep_set_halt(in_ep(m));
            to_status(m, command_status(m));
            return;
        }
        if (m->device_len > m->host_length) {
            // Hi < Di (case 7): a reply is cut to what the host takes; a read is a phase error.
            if (p.kind == SCSI_PLAN_READ) {
                vx_udc_ep_set_halt(in_ep(m));
                to_status(m, CSW_PHASE_ERROR);
                return;
            }
            m->device_len = m->host_length;
        }
        m->state = phase::data_in;
        return;
    }
    if (dev_in) {  // Ho <> Di (case 12)
        vx_udc_ep_set_halt(out_ep(m));
        to_status(m, CSW_PHASE_ERROR);
        return;
    }
    if (dev_out && m->device_len > m->host_length) {  // Ho < Do (case 13)
        vx_udc_ep_set_halt(out_ep(m));
        to_status(m, CSW_PHASE_ERROR);
        return;
    }
    // Ho = Do, Ho > Do (case 11) and Ho > Dn (case 9): the host's data is taken,
    // what the command does not need is dropped, and the residue reports it.
    if (!dev_out) m->device_len = 0;
    m->state = phase::data_out;
}

void flush_out(msc *m) {
    if (m->buffered == 0) return;
    uint32_t blocks = m->buffered / SCSI_BLOCK_SIZE;
    uint32_t first = m->plan.lba + (m->done - m->buffered) / SCSI_BLOCK_SIZE;
    if (blocks && !m->disk_error) {
        m->unsynced = true;
        if (!scsi_write_blocks(&m->lun, m->buffer, first, blocks)) m->disk_error = true;
    }
    m->buffered = 0;
}

int msc_ep_out(usbd_class_node *node, uint8_t ep, const uint8_t *data, size_t len) {
    msc *m = static_cast<msc *>(node->data);
    if (ep != out_ep(m)) return -EPIPE;
    if (m->state == phase::needs_reset) return -EPIPE;
    if (m->state == phase::command) {
        start_command(m, data, len);
        vx_udc_ep_ready();
        return int(len);
    }
    if (m->state != phase::data_out) return -EAGAIN;  // the status has to be read first
    size_t taken = 0;
    while (taken < len && m->done < m->host_length) {
        size_t room = m->host_length - m->done;
        size_t n = len - taken < room ? len - taken : room;
        if (m->done < m->device_len) {
            // Sector data for the disk, written whenever the buffer holds a chunk.
            size_t want = m->device_len - m->done;
            size_t space = sizeof m->buffer - m->buffered;
            if (n > want) n = want;
            if (n > space) n = space;
            memcpy(m->buffer + m->buffered, data + taken, n);
            m->buffered += uint32_t(n);
            m->done += uint32_t(n);
            if (m->buffered == sizeof m->buffer || m->done == m->device_len) flush_out(m);
        } else {
            m->done += uint32_t(n);  // beyond what the command needs: dropped
        }
        taken += n;
    }
    if (m->done >= m->host_length) {
        // The residue counts only what the command used.
        uint32_t used = m->device_len;
        m->done = used;
        to_status(m, command_status(m));
        vx_udc_ep_ready();
    }
    return int(len);
}

int msc_ep_in(usbd_class_node *node, uint8_t ep, uint8_t *buf, size_t len) {
    msc *m = static_cast<msc *>(node->data);
    if (ep != in_ep(m)) return -EPIPE;
    switch (m->state) {
        case phase::needs_reset: return -EPIPE;
        case phase::command:
        case phase::data_out: return -EAGAIN;
        case phase::status: {
            if (m->stall_in_after_data) {
                m->stall_in_after_data = false;
                vx_udc_ep_set_halt(in_ep(m));
                return -EPIPE;
            }
            size_t n = len < 13 ? len : 13;
            memcpy(buf, m->csw, n);
            m->state = phase::command;
            vx_udc_ep_ready();
            return int(n);
        }
        case phase::data_in: break;
    }
    size_t n = 0;
    if (m->plan.kind == SCSI_PLAN_REPLY) {
        n = m->device_len - m->done;
        if (n > len) n = len;
        memcpy(buf, m->plan.reply + m->done, n);
        m->done += uint32_t(n);
    } else {
        // Whole sectors from the disk, as many as this transfer takes.
        while (n < len && m->done < m->device_len) {
            uint32_t sector = m->plan.lba + m->done / SCSI_BLOCK_SIZE;
            uint32_t offset = m->done % SCSI_BLOCK_SIZE;
            uint32_t left_blocks = (m->device_len - m->done + SCSI_BLOCK_SIZE - 1) / SCSI_BLOCK_SIZE;
            uint32_t blocks = left_blocks < CHUNK_BLOCKS ? left_blocks : CHUNK_BLOCKS;
            if (offset != 0) blocks = 1;
            if (!scsi_read_blocks(&m->lun, m->buffer, sector, blocks)) {
                m->disk_error = true;
                break;
            }
            size_t avail = size_t(blocks) * SCSI_BLOCK_SIZE - offset;
            size_t k = len - n < avail ? len - n : avail;
            memcpy(buf + n, m->buffer + offset, k);
            n += k;
            m->done += uint32_t(k);
        }
    }
    if (m->disk_error) {
        // The data is cut short; the host sees a short transfer or a stall.
        to_status(m, CSW_FAILED);
        if (n == 0) {
            vx_udc_ep_set_halt(in_ep(m));
            return -EPIPE;
        }
        if (n == len) m->stall_in_after_data = true;
        return int(n);
    }
    if (m->done >= m->device_len) {
        to_status(m, command_status(m));
        // Less than the host asked for, ending on a full transfer: stall so that the
        // host does not take the status for data.
        if (m->device_len < m->host_length && n == len) m->stall_in_after_data = true;
    }
    return int(n);
}

int msc_control(usbd_class_node *node, const usb_setup_packet *s, uint8_t *data, size_t len) {
    msc *m = static_cast<msc *>(node->data);
    if (((s->bmRequestType >> 5) & 3) != 1) return -EPIPE;
    if (s->bRequest == REQ_GET_MAX_LUN && (s->bmRequestType & 0x80) && len >= 1 && s->wValue == 0) {
        data[0] = 0;
        return 1;
    }
    if (s->bRequest == REQ_BULK_ONLY_RESET && !(s->bmRequestType & 0x80) && s->wValue == 0 && s->wLength == 0) {
        m->state = phase::command;
        m->stall_in_after_data = false;
        vx_udc_ep_ready();
        return 0;
    }
    return -EPIPE;
}

void msc_init(usbd_class_node *node, usbd_context *) {
    msc *m = static_cast<msc *>(node->data);
    scsi_lun_init(&m->lun, m->luns);
    m->state = phase::command;
}

uint8_t msc_interfaces(usbd_class_node *) { return 1; }
uint8_t msc_endpoints(usbd_class_node *) { return 1; }

size_t msc_descriptors(usbd_class_node *, usbd_speed speed, uint8_t *buf, size_t cap, uint8_t first_iface,
                       uint8_t first_ep) {
    uint16_t bulk = speed == USBD_SPEED_HS ? 512 : 64;
    const uint8_t d[] = {
        9, 0x04, first_iface, 0, 2, 0x08, 0x06, 0x50, 0,  // SCSI transparent, bulk-only
        7, 0x05, uint8_t(0x80 | first_ep), 0x02, uint8_t(bulk), uint8_t(bulk >> 8), 0,
        7, 0x05, first_ep, 0x02, uint8_t(bulk), uint8_t(bulk >> 8), 0,
    };
    if (sizeof d > cap) return 0;
    memcpy(buf, d, sizeof d);
    return sizeof d;
}

void msc_configured(usbd_class_node *node, bool on) {
    msc *m = static_cast<msc *>(node->data);
    // A host that goes away in the middle of writing gets the sync it did not send,
    // so the written data reaches the disk and the disk's write burst ends.
    if (!on && m->unsynced && m->lun.id) {
        disk_access_ioctl(m->lun.id->disk, DISK_IOCTL_CTRL_SYNC, nullptr);
        m->unsynced = false;
    }
    m->state = phase::command;
    m->stall_in_after_data = false;
}

void msc_clear_halt(usbd_class_node *node, uint8_t) {
    msc *m = static_cast<msc *>(node->data);
    // After an invalid wrapper only the reset (then clearing the halts) recovers.
    if (m->state == phase::needs_reset) {
        vx_udc_ep_set_halt(in_ep(m));
        vx_udc_ep_set_halt(out_ep(m));
    }
}

const usbd_class_api msc_api = {msc_init,    msc_interfaces, msc_endpoints,  msc_descriptors, msc_control,
                                msc_ep_out,  msc_ep_in,      msc_configured, msc_clear_halt};

}  // namespace

void usbd_msc_register_lun(usbd_msc_lun *lun) {
    if (!instance.luns) instance.luns = lun;  // one LUN
}

void usbd_msc_instance_init(void) {
    static bool done;
    if (done) return;
    done = true;
    instance.node = {"msc_0", &msc_api, &instance, 0, 0};
    usbd_class_node_register(&instance.node);
}
