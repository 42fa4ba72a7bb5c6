// placeholder @QUORVALE_START@
