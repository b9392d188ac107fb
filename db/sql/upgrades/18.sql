CREATE INDEX I_regingresos_h ON regingresos (H);
CREATE INDEX I_regingresos_m ON regingresos (M);
