/* netsnmp_capture: the SNMP work of one capture run, done with net-snmp's C
 * library in one process, for comparison with the sensor:
 *
 *   1. a bulk walk of the authorisation table's index column, GETBULK with
 *      max-repetitions 50 from the last name of each response, ending at the
 *      first name outside the column or an exception value;
 *   2. GETs of 90 OIDs: the slot, PON, ONU number, type, MAC and password
 *      columns of 15 rows each, kept in an array of records;
 *   3. GETs of 90 OIDs of the status column, one per ONU position.
 *
 *   netsnmp_capture ADDRESS COMMUNITY
 *
 * Prints "onus=<n> online=<n>" on standard output. Exits 1 on any failed
 * request. No configuration file is read and no MIB is loaded: the library
 * does only the SNMP work.
 */
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_REPETITIONS 50
#define OIDS_PER_GET 90
#define COLUMNS 6

static const oid kAuthTable[] = {1, 3, 6, 1, 4, 1, 5875, 800, 3, 1, 4, 1};
static const oid kStatusColumn[] = {1, 3, 6, 1, 4, 1, 5875, 800, 3, 10, 1, 1, 11};
#define AUTH_TABLE_LEN (sizeof kAuthTable / sizeof kAuthTable[0])
#define STATUS_LEN (sizeof kStatusColumn / sizeof kStatusColumn[0])

struct onu {
  uint32_t slot, pon, onu, type;
  char mac[16];
  char password[64];
  size_t mac_len, password_len;
  uint32_t position;
};

static void fail(const char *what, netsnmp_session *ss) {
  char *text = NULL;
  snmp_error(ss, NULL, NULL, &text);
  fprintf(stderr, "netsnmp_capture: %s: %s\n", what, text ? text : "?");
  exit(1);
}

static netsnmp_pdu *exchange(netsnmp_session *ss, netsnmp_pdu *request) {
  netsnmp_pdu *response = NULL;
  if (snmp_synch_response(ss, request, &response) != STAT_SUCCESS || response == NULL) {
    fail("request", ss);
  }
  return response;
}

static int is_exception(u_char type) {
  return type == SNMP_NOSUCHOBJECT || type == SNMP_NOSUCHINSTANCE || type == SNMP_ENDOFMIBVIEW;
}

/* The index column's values, in walk order. */
static uint32_t *walk_index(netsnmp_session *ss, size_t *count) {
  oid root[MAX_OID_LEN];
  memcpy(root, kAuthTable, sizeof kAuthTable);
  root[AUTH_TABLE_LEN] = 1;
  const size_t root_len = AUTH_TABLE_LEN + 1;
  oid next[MAX_OID_LEN];
  size_t next_len = root_len;
  memcpy(next, root, root_len * sizeof(oid));

  size_t capacity = 1024, n = 0;
  uint32_t *ids = malloc(capacity * sizeof *ids);
  for (int done = 0; !done;) {
    netsnmp_pdu *request = snmp_pdu_create(SNMP_MSG_GETBULK);
    request->non_repeaters = 0;
    request->max_repetitions = MAX_REPETITIONS;
    snmp_add_null_var(request, next, next_len);
    netsnmp_pdu *response = exchange(ss, request);
    if (response->errstat == SNMP_ERR_NOSUCHNAME || response->variables == NULL) done = 1;
    for (netsnmp_variable_list *v = response->variables; v != NULL && !done; v = v->next_variable) {
      if (is_exception(v->type) || v->name_length <= root_len ||
          snmp_oidtree_compare(root, root_len, v->name, v->name_length) != 0) {
        done = 1;
        break;
      }
      if (snmp_oid_compare(v->name, v->name_length, next, next_len) <= 0) {
        fprintf(stderr, "netsnmp_capture: OID not increasing\n");
        exit(1);
      }
      if (v->type != ASN_INTEGER) {
        fprintf(stderr, "netsnmp_capture: index is not an INTEGER\n");
        exit(1);
      }
      if (n == capacity) ids = realloc(ids, (capacity *= 2) * sizeof *ids);
      ids[n++] = (uint32_t)*v->val.integer;
      memcpy(next, v->name, v->name_length * sizeof(oid));
      next_len = v->name_length;
    }
    snmp_free_pdu(response);
  }
  *count = n;
  return ids;
}

static void copy_bytes(const netsnmp_variable_list *v, char *to, size_t room, size_t *len) {
  *len = 0;
  if (v->type != ASN_OCTET_STR) return;
  *len = v->val_len < room ? v->val_len : room;
  memcpy(to, v->val.string, *len);
}

/* Six columns of every row, 15 rows per GET. */
static struct onu *read_rows(netsnmp_session *ss, const uint32_t *ids, size_t n) {
  struct onu *rows = calloc(n ? n : 1, sizeof *rows);
  const size_t per_get = OIDS_PER_GET / COLUMNS;
  oid name[MAX_OID_LEN];
  memcpy(name, kAuthTable, sizeof kAuthTable);
  for (size_t first = 0; first < n; first += per_get) {
    const size_t count = n - first < per_get ? n - first : per_get;
    netsnmp_pdu *request = snmp_pdu_create(SNMP_MSG_GET);
    for (size_t i = first; i < first + count; ++i) {
      for (oid column = 2; column < 2 + COLUMNS; ++column) {
        name[AUTH_TABLE_LEN] = column;
        name[AUTH_TABLE_LEN + 1] = ids[i];
        snmp_add_null_var(request, name, AUTH_TABLE_LEN + 2);
      }
    }
    netsnmp_pdu *response = exchange(ss, request);
    netsnmp_variable_list *v = response->variables;
    for (size_t i = first; i < first + count; ++i) {
      const netsnmp_variable_list *col[COLUMNS];
      for (int c = 0; c < COLUMNS; ++c) {
        if (v == NULL) {
          fprintf(stderr, "netsnmp_capture: short response\n");
          exit(1);
        }
        col[c] = v;
        v = v->next_variable;
      }
      struct onu *r = &rows[i];
      uint32_t *numbers[] = {&r->slot, &r->pon, &r->onu, &r->type};
      for (int c = 0; c < 4; ++c) {
        if (col[c]->type != ASN_INTEGER) {
          fprintf(stderr, "netsnmp_capture: not an INTEGER\n");
          exit(1);
        }
        *numbers[c] = (uint32_t)*col[c]->val.integer;
      }
      copy_bytes(col[4], r->mac, sizeof r->mac, &r->mac_len);
      copy_bytes(col[5], r->password, sizeof r->password, &r->password_len);
      r->position = (r->slot << 25) + (r->pon << 19) + (r->onu << 8);
    }
    snmp_free_pdu(response);
  }
  return rows;
}

/* The status code of every row's position, 90 per GET; returns how many are 1. */
static size_t read_status(netsnmp_session *ss, const struct onu *rows, size_t n) {
  size_t online = 0;
  oid name[MAX_OID_LEN];
  memcpy(name, kStatusColumn, sizeof kStatusColumn);
  for (size_t first = 0; first < n; first += OIDS_PER_GET) {
    const size_t count = n - first < OIDS_PER_GET ? n - first : OIDS_PER_GET;
    netsnmp_pdu *request = snmp_pdu_create(SNMP_MSG_GET);
    for (size_t i = first; i < first + count; ++i) {
      name[STATUS_LEN] = rows[i].position;
      snmp_add_null_var(request, name, STATUS_LEN + 1);
    }
    netsnmp_pdu *response = exchange(ss, request);
    for (netsnmp_variable_list *v = response->variables; v != NULL; v = v->next_variable) {
      if (v->type == ASN_INTEGER && *v->val.integer == 1) ++online;
    }
    snmp_free_pdu(response);
  }
  return online;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: netsnmp_capture ADDRESS COMMUNITY\n");
    return 2;
  }
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  setenv("MIBS", "", 1);
  init_snmp("netsnmp_capture");

  char peer[128];
  snprintf(peer, sizeof peer, "udp:%s:161", argv[1]);
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.peername = peer;
  settings.version = SNMP_VERSION_2c;
  settings.community = (u_char *)argv[2];
  settings.community_len = strlen(argv[2]);
  settings.timeout = 30 * 1000000L;
  settings.retries = 0;
  netsnmp_session *ss = snmp_open(&settings);
  if (ss == NULL) fail("open", &settings);

  size_t n = 0;
  uint32_t *ids = walk_index(ss, &n);
  struct onu *rows = read_rows(ss, ids, n);
  const size_t online = read_status(ss, rows, n);
  printf("onus=%zu online=%zu\n", n, online);

  snmp_close(ss);
  free(rows);
  free(ids);
  snmp_shutdown("netsnmp_capture");
  return 0;
}
