"""The request records the fault agent and the recording proxy write, one
line per request received: the names they give a request's PDU."""


def pdu_kind(P, pdu):
    """"GetRequest", "GetBulkRequest", or "tag-<tags>" for any other PDU;
    `P` is pysnmp's protocol module of the message's version."""
    if pdu.tagSet == P.GetRequestPDU.tagSet:
        return "GetRequest"
    if pdu.tagSet == P.GetBulkRequestPDU.tagSet:
        return "GetBulkRequest"
    return "tag-%s" % (pdu.tagSet,)
