CREATE INDEX I_pers_puestojefe ON pers (PUESTOJEFE);
CREATE INDEX I_pers_apellidos ON pers (apellido);
