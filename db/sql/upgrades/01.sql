CREATE INDEX FK_regingresos_pers ON regingresos (CodEmp);
CREATE INDEX I_regingresos_codemp ON regingresos (CodEmp);
CREATE INDEX I_regingresos_fecha ON regingresos (Fecha);
CREATE INDEX I_regingresos_hora ON regingresos (Hora);
CREATE INDEX I_regingresos_maquina ON regingresos (Maquina);
CREATE INDEX I_regingresos_evento ON regingresos (Evento);
CREATE INDEX I_regingresos_aniomesdia ON regingresos (Anio, Mes, Dia);
